// One conversion in three steps: the digits for the conversion letter,
// the shape they are shown in, then the layout.
#include "convert/print_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "convert/decimal_digits.h"
#include "convert/print_number.h"

namespace {

// Fixed-style values whose rounded magnitude reaches 10^this print in the
// exponent style with every one of PRINT_DIGITS_MAX digits.
constexpr int FIXED_EXPONENT_LIMIT = 40;
// 'g' switches to the exponent style below 10^this.
constexpr int G_FIXED_EXPONENT_MIN = -4;

void print_word(const ConversionSpec& spec, double value, TextOutput* out) {
  bool negative = std::signbit(value);
  const char* word = std::isnan(value) ? (negative ? "-NAN" : "+NAN")
                                       : (negative ? "-INF" : "+INF");
  lay_out_word(spec, word, out);
}

void print_fixed(const ConversionSpec& spec, double value, TextOutput* out) {
  // The common case, every digit exact: straight from the scaled integer.
  std::uint64_t scaled;
  if (fixed_scaled(value, spec.precision, &scaled)) [[likely]] {
    lay_out_fixed(spec, std::signbit(value), scaled, spec.precision, out);
    return;
  }
  DecimalDigits digits;
  digits_fixed(value, spec.precision, &digits);
  NumberShape shape{false, spec.precision, false, 'e'};
  if (digits.exponent >= FIXED_EXPONENT_LIMIT) {
    shape.exponent_style = true;
    shape.fraction_digits = PRINT_DIGITS_MAX - 1;
  } else if (digits.exponent >= 0) {
    // At most 40 digits from the first significant one (or the units digit
    // of a zero); the ones left off are zeros past the 18th digit.
    shape.fraction_digits = std::min(spec.precision, PRINT_DIGITS_MAX - 1 - digits.exponent);
  }
  lay_out_number(spec, shape, digits, out);
}

void print_exponent(const ConversionSpec& spec, double value, TextOutput* out) {
  int fraction = std::min(spec.precision, PRINT_DIGITS_MAX - 1);
  DecimalDigits digits;
  digits_significant(value, std::min(fraction + 1, SIGNIFICANT_DIGITS), &digits);
  NumberShape shape{true, fraction, false, spec.conversion};
  lay_out_number(spec, shape, digits, out);
}

void print_general(const ConversionSpec& spec, double value, TextOutput* out) {
  int significant = spec.precision;
  DecimalDigits digits;
  digits_significant(value, std::min(significant, SIGNIFICANT_DIGITS), &digits);
  int exponent = digits.exponent;
  NumberShape shape{};
  shape.exponent_style = exponent < G_FIXED_EXPONENT_MIN || exponent >= significant;
  shape.fraction_digits = shape.exponent_style ? significant - 1 : significant - 1 - exponent;
  shape.drop_trailing_zeros = !(spec.flags & FLAG_ALT);
  shape.exponent_letter = spec.conversion == 'G' ? 'E' : 'e';
  lay_out_number(spec, shape, digits, out);
}

}  // namespace

void print_conversion(const ConversionSpec& spec, double value, TextOutput* out) {
  if (!std::isfinite(value)) {
    print_word(spec, value, out);
  } else if (spec.conversion == 'f') {
    print_fixed(spec, value, out);
  } else if (spec.conversion == 'e' || spec.conversion == 'E') {
    print_exponent(spec, value, out);
  } else {
    print_general(spec, value, out);
  }
}
