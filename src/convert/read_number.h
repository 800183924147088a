// Reading the number at the start of a text.
#pragma once

#include <cstddef>

#include "convert/significant_digits.h"

// Largest magnitude of a written exponent that the reader honours.
constexpr int EXPONENT_MAX = 4932;

// Reads the decimal number at the start of `text` (zero-terminated, only
// read), leaving out every comma, and returns it in the x87 extended format.
// A text without a number gives zero (negative zero after a '-'). A value
// beyond the double range is clamped to the largest double or to zero; a
// value beyond the extended range ends the program with FAULT_OVERFLOW.
// The text is read in place, commas passed over, so it may be of any length;
// nothing is written. A value may differ from the correctly rounded one in
// its last bit, though not when its power of ten is exact (10^-27 to 10^27,
// which covers ordinary decimals).
long double read_number(const char* text);

// What read_number_checked tells of the number at the start of a text.
struct NumberRead {
  long double value = 0;  // as read_number gives it, unless `overflow`
  // Beyond the extended range, where read_number ends the program.
  bool overflow = false;
  std::size_t length = 0;  // the bytes the number takes; 0: no number
  // Where its digits and point lie (mantissa_end == 0: no digits).
  std::size_t mantissa_start = 0;
  std::size_t mantissa_end = 0;
  bool exponent_written = false;  // an 'e' or 'E' follows the digits
};

// The same reading as read_number (the same code), for a caller that must
// not end: a value beyond the extended range is reported, not faulted, with
// where the number lies in the text.
NumberRead read_number_checked(const char* text);

// True when the reader takes no number from the start of `text`
// (zero-terminated): nothing after its sign is a digit, a point with digits
// or a word, as in "-", "---" or "- 2". read_number gives such a text zero
// (negative zero after a '-'), and the pass prints it like any other.
inline bool reads_no_number(const char* text) { return read_number_checked(text).length == 0; }
