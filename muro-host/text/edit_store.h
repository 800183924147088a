// The texts of rewritten lines, one after another, each with its line
// ending: a buffer that only grows at its end, into room made ahead. A pass
// appends a line at a time, so an append is one copy, without the checks
// a general string makes. A zero byte always follows the bytes.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

#include "host/copy_bytes.h"

class EditStore {
 public:
  const char* data() const { return bytes_ ? bytes_.get() : ""; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    size_ = 0;
    if (bytes_) bytes_[0] = 0;
  }
  // Room for `size` bytes in all; the pages of room not written are not
  // taken.
  void reserve(std::size_t size) {
    if (size > capacity_) move_to(size);
  }
  // Appends `size` bytes and then the first `ending_size` (at most 2) of
  // the two bytes at `ending`.
  void append(const char* bytes, std::size_t size, const char ending[2], std::size_t ending_size) {
    std::size_t grown = size_ + size + ending_size;
    if (grown > capacity_) move_to(grown > 2 * capacity_ ? grown : 2 * capacity_);
    char* at = bytes_.get() + size_;
    copy_bytes(at, bytes, size);
    // Both bytes go in, whatever the ending's size (there is room for them
    // past the zero): one store in place of a loop.
    std::memcpy(at + size, ending, 2);
    at[size + ending_size] = 0;
    size_ = grown;
  }

 private:
  [[gnu::noinline]] void move_to(std::size_t capacity) {
    // Not zeroed: written as used. Two bytes past the zero take an ending's
    // second byte when the ending has fewer.
    std::unique_ptr<char[]> bigger(new char[capacity + 2]);
    if (size_) std::memcpy(bigger.get(), bytes_.get(), size_);
    bigger[size_] = 0;
    bytes_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> bytes_;  // capacity_ bytes, the zero after them and one spare
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
