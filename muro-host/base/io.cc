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
  char chunk[1 << 14];
  for (;;) {
    if (bytes->size() > most) return READ_PAST_MOST;
    std::size_t room = std::min(sizeof chunk, most + 1 - bytes->size());
    ssize_t n = read(fd, chunk, room);
    if (n > 0) {
      bytes->append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return READ_AT_END;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? READ_NOTHING_NOW : READ_FAILED;
  }
}
