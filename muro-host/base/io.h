// The small loops around read and write that every layer needs: a write
// that takes all the bytes, and a read to the end (or to a bound, or, on a
// descriptor that does not block, to what is there now).
#pragma once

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

// Appends to *bytes what `fd` gives, until its end or until *bytes holds
// more than `most` bytes; never more than most + 1.
ReadEnd read_all(int fd, std::string* bytes, std::size_t most);
