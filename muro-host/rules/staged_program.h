// Running the real vizuzi with a rule file of our choosing, without touching
// the installed program or the rule file beside it.
//
// vizuzi reads the rule file beside its own executable, and finds that
// through /proc/self/exe, which names the file the kernel loaded with every
// symbolic link resolved: a symbolic link to vizuzi in a folder of our own
// would still read the rules beside the installed program. So the program
// itself goes into a private folder (mode 0700) under its own name: as a
// hard link, which costs nothing, or, where the kernel refuses one (another
// file system, or protected_hardlinks and a program the user does not
// own), as a copy with the program's mode. Beside it, under the name vizuzi
// looks for, lies a symbolic link to the rule file's absolute path, so that
// vizuzi opens and reads exactly that file, or, for rules carried over into
// the text's encoding, the converted copy itself.
//
// That folder is kept for the next run with the same program and rules: it
// is an entry of the staging cache, `vizuzi` in the staging root
// (rules/staging_cache.h), named by the program's and the rule file's
// identity and the rules read there, built under a temporary name and put
// in place whole, held by the run while it is staged, and removed, least
// recently used first, once there are more than a few. Where the `vizuzi`
// in a root is not a folder that only we can change (another user's in a
// shared /tmp, a symbolic link, one open to others), it is never used: the
// run stages in a folder of its own there (vizuzi-XXXXXX), removed at its
// end.
//
// Nobody else may swap the folder for one of theirs: it is made only in a
// root that is ours or root's and that others cannot write, or whose sticky
// bit keeps them from renaming what is ours; the cache folder and each
// folder made are checked through a descriptor; everything in them is made
// through that descriptor, and the program is started through it too
// (`program` below), so no path that another user could change is looked
// up again.
//
// Names and descriptors are kept in fixed fields, so that a signal handler
// can remove a folder being built, or the run's own, with unlinkat alone.
#pragma once

#include <sys/stat.h>

#include <climits>
#include <string>
#include <vector>

struct StagedProgram {
  char folder[PATH_MAX] = {};  // the folder's path, for messages; empty: nothing staged
  // The path to start the program by, "/proc/self/fd/N/NAME": through the
  // folder's descriptor N, in this process and in its forks while the
  // descriptor stays open. start_child keeps N open across the exec, so a
  // `#!` script, whose interpreter opens the path again, starts too.
  char program[PATH_MAX] = {};
  int parent_fd = -1;  // the folder it lies in: the cache folder, or the root for a folder of the run's own
  // The folder itself, with a shared lock on it (an entry of the cache is
  // held while this descriptor, or one of its copies in a child, is open).
  int folder_fd = -1;
  // The folder's name in the parent while it is this run's to remove (one
  // being built, or the run's own); empty for an entry kept in the cache.
  char folder_name[NAME_MAX + 1] = {};
  char program_name[NAME_MAX + 1] = {};  // the program's name in the folder
  char rule_name[NAME_MAX + 1] = {};     // the rules' name in the folder: a symbolic link, or a copy
  // The program is a copy, not a hard link. Only the tests read it, to see
  // that the copy is made where a hard link is refused.
  bool copied = false;
};

// A folder that private folders may be made in, and the environment
// variable that named it ("XDG_RUNTIME_DIR" or "TMPDIR"; nullptr for /tmp).
struct StagingRoot {
  std::string folder;
  const char* variable = nullptr;
};

// The roots to try, in order: $XDG_RUNTIME_DIR and $TMPDIR where set and
// not empty (the values come in as given, empty for unset), then /tmp.
std::vector<StagingRoot> staging_roots(const std::string& xdg_runtime_dir, const std::string& tmpdir);

// Stages `program` (its symbolic links resolved) with `rule_file` under the
// first of `roots` that is safe to run a program from, in the entry of the
// staging cache there that holds them, made where there is none yet,
// unstaging first whatever *staged held. A root is passed over, with a line
// in *notes ("ROOT: WHY; staging in OTHER instead"), when it is not a
// folder, belongs to another user, can be written by others without the
// sticky bit, is mounted noexec, or no folder can be made in it (a
// `vizuzi` there that we may not use is not a reason: the run then stages
// in a folder of its own). The rule file is not checked here:
// check_given_rule_file does that. On failure
// nothing is left behind, *staged is empty and *err holds one line that
// says what to do. While it works, *staged always names what exists so
// far, so that unstage_program_now from a signal handler removes it.
// With `rule_text`, the rules beside the program are not a link to
// `rule_file` but a file of their own holding `rule_text` (the rule file
// carried over into another encoding, rules/rule_bridge.h), made through
// the folder's descriptor like the rest; an entry holds one text, so other
// rules never start from it. `rule_identity`, where given, is the rule
// file as its check just saw it (check_given_rule_file), taken for the
// entry's name instead of looking at the file again.
bool stage_program(const std::string& program, const std::string& rule_file, const std::vector<StagingRoot>& roots,
                   StagedProgram* staged, std::vector<std::string>* notes, std::string* err,
                   const std::string* rule_text = nullptr, const struct stat* rule_identity = nullptr);

// The same under staging_roots of this process's $XDG_RUNTIME_DIR and $TMPDIR.
bool stage_program(const std::string& program, const std::string& rule_file, StagedProgram* staged,
                   std::vector<std::string>* notes, std::string* err, const std::string* rule_text = nullptr,
                   const struct stat* rule_identity = nullptr);

// The descriptor N that a path "/proc/self/fd/N/NAME" goes through, as
// StagedProgram::program is made, with *name (where given) at NAME; -1 for
// any other path.
int staged_folder_descriptor(const char* path, const char** name = nullptr);

// `path` as a message names it: one through a staged folder's descriptor
// as the folder's own path, any other as it is.
std::string shown_program_path(const char* path);

// Lets go of what was staged: closes the descriptors (an entry of the cache
// stays for the next run; a folder of the run's own is removed with what it
// holds) and empties *staged; safe to call again, and on a StagedProgram
// that holds nothing.
void unstage_program(StagedProgram* staged);

// The removal for a signal handler: a folder being built, or the run's own,
// removed with unlinkat alone on the stored names and descriptors, no
// allocation; an entry in place stays; *staged is left as it is.
void unstage_program_now(const StagedProgram& staged);
