// The bytes of a text as they came in: read into memory of their own, or
// a large file mapped (leased_mapping.h). Either way they never change
// while held.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "muro-host/text/leased_mapping.h"

class TextBytes {
 public:
  TextBytes() = default;
  TextBytes(std::string bytes) : held_(std::move(bytes)) {}  // NOLINT: a text from memory
  TextBytes(const char* bytes) : held_(bytes) {}             // NOLINT

  const char* data() const { return mapping_.mapped() ? mapping_.data() : held_.data(); }
  std::size_t size() const { return mapping_.mapped() ? mapping_.size() : held_.size(); }
  bool empty() const { return size() == 0; }
  operator std::string_view() const { return {data(), size()}; }  // NOLINT
  friend bool operator==(const TextBytes& bytes, std::string_view other) {
    return std::string_view(bytes) == other;
  }

  // The memory of their own, to read into; a mapping held is let go first.
  std::string* buffer() {
    mapping_ = LeasedMapping{};
    return &held_;
  }
  // Holds `mapping` instead of what was held.
  void hold(LeasedMapping mapping) {
    held_ = std::string();
    mapping_ = std::move(mapping);
  }
  bool mapped() const { return mapping_.mapped(); }

 private:
  std::string held_;
  LeasedMapping mapping_;
};
