// A copy for the short texts of a pass: most lines are a few bytes to a
// few dozen, where a call to memcpy costs more than the copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies `size` bytes; 8 to 16 of them as two overlapping words, without a call.
inline void copy_bytes(void* to, const void* from, std::size_t size) {
  auto* out = static_cast<unsigned char*>(to);
  auto* in = static_cast<const unsigned char*>(from);
  if (size >= 8 && size <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, in, 8);
    std::memcpy(&tail, in + size - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + size - 8, &tail, 8);
  } else if (size) {
    std::memcpy(out, in, size);
  }
}
