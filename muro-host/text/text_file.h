// Reading the text from a file or standard input, and writing it back
// without ever leaving a file half-written.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <string>

// The file as muro-host read it, to tell at saving time whether something
// else has written it meanwhile.
struct FileStamp {
  bool known = false;  // false for standard input
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified = {};
};

// Reads the whole of `path` ("-": standard input) into *bytes, at most
// `most` bytes, and sets *stamp. A named file must be a regular file, since
// it is replaced when saved. On failure (missing, unreadable, a directory,
// a device or pipe, more than `most` bytes) returns false with *err set to
// one line naming the file, and *bytes holds what was read before the
// failure (so a filter can still give its input back). While standard
// input is read, the signal guard's fallback output is the bytes read so
// far, in *bytes; the caller keeps *bytes in place until it sets another.
bool read_text_source(const char* path, std::size_t most, std::string* bytes, FileStamp* stamp,
                      std::string* err);

// Whether the file at `path` can be saved over without changing more than
// its text: a regular file that this user may write, in a folder where the
// new file can be made, not mounted on its own (a bind mount cannot be
// renamed over) nor marked append-only or immutable, whose owner, group and
// extended attributes (ACL included) the new file can take (a user other
// than root cannot give a file away; a new file is made and removed to
// try the rest). With `backup`, also whether PATH~ can be put in place:
// a name within the file system's limit, and not a folder or anything
// else a rename may not replace. Checked before a run, so that nothing is
// converted that cannot be saved. *err says why not.
bool check_saveable(const char* path, bool backup, std::string* err);

// Replaces the file at `path` with `bytes`: they go to a temporary file in
// the same folder, are flushed to disk and renamed over the file, which
// keeps its mode, owner, group and extended attributes (ACL included):
// one that the new file cannot take fails the save. With `backup`,
// `original` is kept as PATH~ the same way. A symbolic link is followed, so the file it names is
// replaced and the backup lies beside that file. A file that differs from
// `stamp` (written by something else since it was read) is not replaced.
// On failure the file is as it was, no temporary file is left, and *err
// says why.
bool save_text_file(const char* path, const std::string& bytes, bool backup,
                    const std::string& original, const FileStamp& stamp, std::string* err);

// Writes all of `bytes` to descriptor `fd`; false with errno set on failure.
bool write_all(int fd, const char* bytes, std::size_t size);
