#include "muro-host/text/text_read.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "muro-host/base/say.h"
#include "muro-host/base/signal_guard.h"
#include "muro-host/base/user_locale.h"

namespace {

// Sizes the buffer being read into. When it is owed to standard output
// (`owed`), the signal guard is told where its first `used` bytes now lie,
// with the signals held off while the buffer may move.
void resize_buffer(std::string* bytes, std::size_t size, std::size_t used, bool owed) {
  if (!owed) {
    bytes->resize(size);
    return;
  }
  SignalsHeld held;
  bytes->resize(size);
  guard_set_fallback_output(bytes->data(), used);
}

// One read into `to`. When the bytes are owed, the read and the count that
// tells the signal guard of them go together with the signals held off: a
// signal between the two would give back the text without the bytes the
// read just took from the input. A descriptor that can keep a read waiting
// (a pipe, a terminal) is waited on first with the signals let through, so
// that a signal still ends a filter whose input has not come.
ssize_t read_counted(int fd, bool regular, bool owed, char* to, std::size_t room, std::size_t* used) {
  if (!owed) {
    ssize_t n = read(fd, to, room);
    if (n > 0) *used += static_cast<std::size_t>(n);
    return n;
  }
  if (!regular) {
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0) return -1;
  }
  SignalsHeld held;
  ssize_t n = read(fd, to, room);
  if (n > 0) {
    *used += static_cast<std::size_t>(n);
    guard_grow_fallback_output(*used);
  }
  return n;
}

// Reads to the end, or until more than `most` bytes came (*too_big);
// `expected` (the file's size, when known) saves regrowing. With `owed`,
// the bytes read so far are at every moment what the signal guard writes
// out, so a filter ended while its input still comes gives that much back.
bool read_owed(int fd, std::size_t expected, std::size_t most, bool owed, std::string* bytes,
              bool* too_big) {
  bool regular = expected != 0;
  *too_big = false;
  // A file of known size needs one byte more, where the end shows; the
  // pages of a larger guess would be touched (zeroed) for nothing.
  resize_buffer(bytes, expected ? std::min(expected, most) + 1 : 65536, 0, owed);
  std::size_t used = 0;
  for (;;) {
    if (used > most) {
      *too_big = true;
      resize_buffer(bytes, used, used, owed);
      return false;
    }
    if (used == bytes->size()) resize_buffer(bytes, std::min(bytes->size() * 2, most + 1), used, owed);
    ssize_t n = read_counted(fd, regular, owed, bytes->data() + used, bytes->size() - used, &used);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      int read_errno = errno;
      resize_buffer(bytes, used, used, owed);
      errno = read_errno;
      return false;
    }
    if (n == 0) break;
  }
  resize_buffer(bytes, used, used, owed);
  return true;
}

// Maps the rest of the regular file on `fd` into *bytes, when it is large
// and can be leased, and leaves `fd` at its end as reading it would. For
// standard input the signal guard's fallback output becomes the mapped
// bytes in the same step, so that a signal gives each byte back once.
bool map_rest(int fd, bool owed, std::size_t most, TextBytes* bytes) {
  // A descriptor not open for reading gets the read's own error.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY) return false;
  off_t from = lseek(fd, 0, SEEK_CUR);
  LeasedMapping mapping;
  if (from < 0 || !map_leased(fd, from, &mapping)) return false;
  if (mapping.size() > most) return false;  // grown meanwhile: reading says so
  SignalsHeld held;
  bytes->hold(std::move(mapping));
  if (owed) guard_set_fallback_output(bytes->data(), bytes->size());
  lseek(fd, from + static_cast<off_t>(bytes->size()), SEEK_SET);
  return true;
}

// Reads `path` into *bytes, or into *mappable, which may take a mapping of
// a large file instead (null: always read).
bool take_text(const char* path, std::size_t most, std::string* bytes, TextBytes* mappable,
               FileStamp* stamp, std::string* err) {
  bool from_stdin = std::strcmp(path, "-") == 0;
  const char* name = from_stdin ? "standard input" : path;
  // Not blocking, so that a pipe given as the file is refused rather than
  // waited on; a regular file reads the same either way.
  int fd = from_stdin ? STDIN_FILENO : open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *err = about_file(name, system_error_text(errno));
    if (errno == ENOENT) *err += " (check the name, or give - to read standard input)";
    return false;
  }
  struct stat info;
  bool ok = false;
  *stamp = FileStamp{};
  if (fstat(fd, &info) != 0) {
    *err = about_file(name, system_error_text(errno));
  } else if (S_ISDIR(info.st_mode)) {
    *err = about_file(name, "is a directory; give a text file");
  } else if (!from_stdin && !S_ISREG(info.st_mode)) {
    *err = about_file(name, "is not a regular file, and saving would replace it with one; give a text "
                          "file, or - to convert standard input");
  } else {
    // A regular file's size tells before reading; anything else is read
    // until it passes the limit.
    bool regular = S_ISREG(info.st_mode);
    bool too_big = regular && static_cast<std::size_t>(info.st_size) > most;
    bool large = regular && static_cast<std::size_t>(info.st_size) >= MAP_TEXT_MIN_BYTES;
    if (from_stdin && regular) guard_set_fallback_rest(fd);
    if (!too_big && mappable && large && map_rest(fd, from_stdin, most, mappable)) {
      ok = true;
    } else if (!too_big) {
      if (mappable) bytes = mappable->buffer();
      ok = read_owed(fd, regular ? info.st_size : 0, most, from_stdin, bytes, &too_big);
    }
    if (from_stdin && regular) guard_set_fallback_rest(-1);
    if (!ok && too_big)
      *err = about_file(name, ("is larger than the " + std::to_string(most) +
                             " bytes that the editor can hold; give a smaller text").c_str());
    else if (!ok)
      *err = about_file(name, system_error_text(errno));
  }
  if (ok && !from_stdin)
    *stamp = FileStamp{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
  if (!from_stdin) close(fd);
  return ok;
}

}  // namespace

bool read_text_source(const char* path, std::size_t most, std::string* bytes, FileStamp* stamp,
                      std::string* err) {
  return take_text(path, most, bytes, nullptr, stamp, err);
}

bool read_text_source(const char* path, std::size_t most, TextBytes* bytes, FileStamp* stamp,
                      std::string* err) {
  return take_text(path, most, nullptr, bytes, stamp, err);
}
