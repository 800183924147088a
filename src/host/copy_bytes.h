// A copy for the short texts of a pass: most lines are a few bytes to a
// few dozen, where a call to memcpy (or a string instruction) costs more
// than the copy.
#pragma once

#include <cstddef>
#include <cstring>

// Copies N to 2N bytes as two overlapping blocks of N.
template <std::size_t N>
inline void copy_two_blocks(unsigned char* out, const unsigned char* in, std::size_t size) {
  unsigned char head[N], tail[N];
  std::memcpy(head, in, N);
  std::memcpy(tail, in + size - N, N);
  std::memcpy(out, head, N);
  std::memcpy(out + size - N, tail, N);
}

// Copies `size` bytes; up to 32 of them without a call.
inline void copy_bytes(void* to, const void* from, std::size_t size) {
  auto* out = static_cast<unsigned char*>(to);
  auto* in = static_cast<const unsigned char*>(from);
  if (size > 32) {
    std::memcpy(out, in, size);
  } else if (size >= 16) {
    copy_two_blocks<16>(out, in, size);
  } else if (size >= 8) {
    copy_two_blocks<8>(out, in, size);
  } else if (size >= 4) {
    copy_two_blocks<4>(out, in, size);
  } else if (size) {
    // The first, middle and last byte are all of one to three.
    out[0] = in[0];
    out[size / 2] = in[size / 2];
    out[size - 1] = in[size - 1];
  }
}
