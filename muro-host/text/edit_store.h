// The texts of rewritten lines, one after another, each with its line
// ending: a buffer that only grows at its end, into room made ahead. A pass
// appends a line at a time, so an append is one copy, without the checks
// a general string makes. A zero byte always follows the bytes.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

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
  // Appends `size` bytes and then the `ending_size` (at most 2) of `ending`.
  void append(const char* bytes, std::size_t size, const char* ending, std::size_t ending_size) {
    std::size_t grown = size_ + size + ending_size;
    if (grown > capacity_) move_to(grown > 2 * capacity_ ? grown : 2 * capacity_);
    char* at = bytes_.get() + size_;
    std::memcpy(at, bytes, size);
    for (std::size_t i = 0; i < ending_size; ++i) at[size + i] = ending[i];
    at[size + ending_size] = 0;
    size_ = grown;
  }

 private:
  [[gnu::noinline]] void move_to(std::size_t capacity) {
    std::unique_ptr<char[]> bigger(new char[capacity + 1]);  // not zeroed: written as used
    if (size_) std::memcpy(bigger.get(), bytes_.get(), size_);
    bigger[size_] = 0;
    bytes_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> bytes_;  // capacity_ bytes and the zero after them
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
