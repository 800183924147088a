// Reading the text from a file or standard input.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <string>

#include "muro-host/text/text_bytes.h"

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

// The same into *bytes, where a large regular file (MAP_TEXT_MIN_BYTES or
// more) is mapped under a lease rather than read, when it can be; its
// descriptor is then left at the end, as reading would have left it.
constexpr std::size_t MAP_TEXT_MIN_BYTES = 64 * 1024;
bool read_text_source(const char* path, std::size_t most, TextBytes* bytes, FileStamp* stamp,
                      std::string* err);
