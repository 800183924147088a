// The decimal digits of a double, correctly rounded, at most 18 significant.
// Knows nothing of formats: the layout turns these digits into text.
#pragma once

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
