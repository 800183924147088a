// The decimal digits of a double, correctly rounded, at most 18 significant.
// Knows nothing of formats: the layout turns these digits into text.
#pragma once

#include <cstdint>

#include "convert/significant_digits.h"

// A rounded finite value: (-1)^negative × d1.d2d3… × 10^exponent, where
// positions after the last stored digit are zeros.
struct DecimalDigits {
  bool negative;                    // the sign bit, also of a zero
  int count;                        // stored digits; 0 when it rounds to zero
  int exponent;                     // position of the first digit; 0 for zero
  char digits[SIGNIFICANT_DIGITS];  // '1'..'9' first, no trailing zeros
};

// `value` (finite) rounded to `significant` digits (1 to SIGNIFICANT_DIGITS),
// ties to even on its exact binary value.
void digits_significant(double value, int significant, DecimalDigits* out);

// `value` (finite) rounded to `fraction` digits after the point (0 to 40),
// or to SIGNIFICANT_DIGITS significant digits where that asks for more.
void digits_fixed(double value, int fraction, DecimalDigits* out);

// Below this, a value scaled to its fraction digits holds no digit past
// the 18th significant one: every digit it prints is exact.
constexpr std::uint64_t FIXED_SCALED_LIMIT = 1000000000000000000ULL;

// The magnitude of `value` (finite) times 10^fraction, rounded to an integer
// ties to even on its exact binary value, into `*scaled`: true when it is
// below FIXED_SCALED_LIMIT and `fraction` at most 19, false otherwise (the
// caller then takes digits_fixed).
bool fixed_scaled(double value, int fraction, std::uint64_t* scaled);

// Writes the fixed text of `scaled` / 10^fraction (scaled below
// FIXED_SCALED_LIMIT, fraction at most 19) at `out`: its digits, the units
// digit at least, with a point before the last `fraction` of them when
// `point`. Returns its length (at most 21).
int write_fixed(char* out, std::uint64_t scaled, int fraction, bool point);
