// The small loops around read and write that every layer needs: a write
// that takes all the bytes, and a read to the end (or to a bound, or, on a
// descriptor that does not block, to what is there now).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

// Writes all of `bytes` to descriptor `fd`, again after an interruption or
// a short write; false with errno set on failure. Async-signal-safe.
bool write_all(int fd, const char* bytes, std::size_t size);

enum ReadEnd {
  READ_AT_END,      // the descriptor's end: all is in
  READ_PAST_MOST,   // more than `most` bytes came; *bytes holds most + 1
  READ_NOTHING_NOW, // a descriptor that does not block has nothing more for now
  READ_FAILED,      // errno says why
};

// Reads `fd` a chunk at a time, each handed to `take(bytes, size)` as it
// comes, until its end, a failure, nothing more for now (on a descriptor
// that does not block), or `take` returns false (READ_PAST_MOST then).
template <typename Take>
ReadEnd read_chunks(int fd, Take take);

// Appends to *bytes what `fd` gives, until its end or until *bytes holds
// more than `most` bytes; never more than most + 1.
ReadEnd read_all(int fd, std::string* bytes, std::size_t most);

// Copies what `from` gives to `to` until the end of `from`; false with
// errno set when a read or a write fails.
bool copy_all(int from, int to);

template <typename Take>
ReadEnd read_chunks(int fd, Take take) {
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      if (!take(static_cast<const char*>(chunk), static_cast<std::size_t>(n))) return READ_PAST_MOST;
      continue;
    }
    if (n == 0) return READ_AT_END;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? READ_NOTHING_NOW : READ_FAILED;
  }
}
