/*
 * Moves bytes in loops until all are through; both readers hand read_chunks a callback whose false
 * return stops the reading early.
 */
#include "muro-host/base/io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing would be tried for ever.
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

ReadEnd read_all(int fd, std::string* bytes, std::size_t most) {
  if (bytes->size() > most) return READ_PAST_MOST;
  return read_chunks(fd, [&](const char* chunk, std::size_t size) {
    // Takes at most one byte past the bound: with `most` 10 and 8 held, a chunk of 5 adds 3, and
    // the 11 held end the read.
    bytes->append(chunk, std::min(size, most + 1 - bytes->size()));
    return bytes->size() <= most;
  });
}

bool copy_all(int from, int to) {
  bool written = true;
  ReadEnd end = read_chunks(from, [&](const char* chunk, std::size_t size) {
    return written = write_all(to, chunk, size);
  });
  return written && end == READ_AT_END;
}
