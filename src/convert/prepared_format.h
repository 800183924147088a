// A format taken apart once, for a pass that prints every line through it:
// its one conversion parsed, the literal text around it resolved.
#pragma once

#include <cstddef>

#include "convert/format_spec.h"

// Most bytes of a format that prepare_format takes: a rule's format field.
constexpr std::size_t PREPARED_FORMAT_MAX = 80;

// What a format prints besides the value: `text` up to `before_length` comes
// before it, the rest up to `length` after it. "%%" is already '%', and the
// text from an invalid or a second specification on is kept as it stands.
struct PreparedFormat {
  bool has_conversion;  // false: the format prints its text alone
  ConversionSpec spec;
  std::size_t before_length;
  std::size_t length;
  char text[PREPARED_FORMAT_MAX];
};

// Takes the first PREPARED_FORMAT_MAX bytes of `format` (zero-terminated;
// nothing after them is read) apart into `prepared`. Never fails: every
// format prints something.
void prepare_format(const char* format, PreparedFormat* prepared);

// Prints `value` through the prepared format into `target` exactly as
// print_number (print_number.h) prints it through the format itself: from
// the first byte, cut at `capacity` bytes, the zero byte included. Returns
// the bytes written before the zero byte.
std::size_t print_prepared(char* target, std::size_t capacity, const PreparedFormat& format,
                           double value);
