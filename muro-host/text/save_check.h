// Whether a file can be saved over, asked before a run, so that nothing is
// converted that cannot be saved.
#pragma once

#include <string>

// Whether the file at `path` can be saved over without changing more than
// its text: a regular file that this user may write, in a folder where the
// new file can be made, not mounted on its own (a bind mount cannot be
// renamed over) nor marked append-only or immutable, whose owner, group and
// extended attributes (ACL included) the new file can take (a user other
// than root cannot give a file away; a new file is made and removed to
// try the rest). With `backup`, also whether PATH~ can be put in place:
// a name within the file system's limit, and not a folder or anything
// else a rename may not replace. *err says why not.
bool check_saveable(const char* path, bool backup, std::string* err);
