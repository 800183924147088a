// Replacing a file with new bytes without ever leaving it half-written:
// a new file beside it, flushed and renamed over it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "muro-host/text/file_attributes.h"
#include "muro-host/text/text_read.h"

// Replaces the file at `path` with `bytes`: they go to a temporary file in
// the same folder, are flushed to disk and renamed over the file, which
// keeps its mode, owner, group and extended attributes (ACL included):
// one that the new file cannot take fails the save. With `backup`,
// `original` is kept as PATH~ the same way. A symbolic link is followed, so the file it names is
// replaced and the backup lies beside that file. A file that differs from
// `stamp` (written by something else since it was read) is not replaced.
// On failure the file is as it was, no temporary file is left, and *err
// says why.
bool save_text_file(const char* path, std::string_view bytes, bool backup,
                    std::string_view original, const FileStamp& stamp, std::string* err);

// The file that `path` names, a symbolic link followed, and its status.
bool find_target(const char* path, std::string* target, struct stat* info, std::string* err);

// Makes a new file beside `target`, named ".NAME.XXXXXX" with NAME cut
// short where a long name would make the name too long for the folder,
// holding `bytes`, with `original`'s owner and group, `attributes` and
// mode. Returns its descriptor, with *name set and the signal guard told
// to remove it; or -1 with *err set and nothing left behind.
int make_new_file(const std::string& target, const struct stat& original,
                  const std::vector<Attribute>& attributes, std::string_view bytes,
                  std::string* name, std::string* err);

// Closes `fd` (unless -1) and removes the temporary file `name` that is not
// wanted, and takes it off the signal guard.
void discard_temporary(int fd, const std::string& name);
