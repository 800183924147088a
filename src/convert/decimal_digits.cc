// Two exact digit generators. The common case (the value times a power of
// ten up to 10^19 fits 128 bits and holds no more than 18 digits) is done
// in integer arithmetic: significand × 10^k, shifted right with the
// remainder deciding the rounding. Everything else goes to the library's
// std::to_chars with a precision, which is exact too.
#include "convert/decimal_digits.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using Wide = unsigned __int128;

// Largest k for which 10^k fits 64 bits.
constexpr int POWER_MAX = 19;
// significand (< 2^53) × 10^19 (< 2^64) stays below 2^117: a shift of up
// to this many bits still leaves the halfway bit inside 128 bits.
constexpr int SHIFT_MAX = 116;
// Below this magnitude the fixed text of to_chars fits FIXED_TEXT_SIZE;
// from it on it takes more than SIGNIFICANT_DIGITS positions anyway.
constexpr double FIXED_DIRECT_LIMIT = 1e18;
// 19 integer digits (after a carry), the point, 40 fraction digits.
constexpr int FIXED_TEXT_SIZE = 72;
// 18 digits, the point, "e-324".
constexpr int SCIENTIFIC_TEXT_SIZE = 32;

constexpr std::uint64_t POWERS_OF_TEN[POWER_MAX + 1] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL};

constexpr std::uint64_t power_of_ten(int k) { return POWERS_OF_TEN[k]; }

static_assert(FIXED_SCALED_LIMIT == power_of_ten(SIGNIFICANT_DIGITS));

// A nonnegative finite double as significand × 2^-shift.
struct ExactValue {
  std::uint64_t significand;
  int shift;
};

// Splits `magnitude` when its shift lies in 0..SHIFT_MAX (values below
// 2^53 and not tiny); false otherwise.
bool split_value(double magnitude, ExactValue* out) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
  int biased = static_cast<int>(bits >> 52);
  std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = biased == 0 ? -1074 : biased - 1075;
  out->significand = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  out->shift = -exponent;
  return out->shift >= 0 && out->shift <= SHIFT_MAX;
}

// significand × 10^k × 2^-shift, cut toward zero or rounded ties-to-even.
Wide scaled_floor(const ExactValue& v, int k) {
  return (Wide{v.significand} * power_of_ten(k)) >> v.shift;
}

// The same in 64 bits, when the product fits them and the shift is below
// 64: the common case of an ordinary value and a few fraction digits.
inline bool scaled_rounded_64(const ExactValue& v, int k, std::uint64_t* out) {
  std::uint64_t product;
  if (v.shift == 0 || v.shift >= 64 ||
      __builtin_mul_overflow(v.significand, power_of_ten(k), &product))
    return false;
  std::uint64_t quotient = product >> v.shift;
  std::uint64_t remainder = product & ((std::uint64_t{1} << v.shift) - 1);
  std::uint64_t half = std::uint64_t{1} << (v.shift - 1);
  if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
  *out = quotient;
  return true;
}

inline Wide scaled_rounded(const ExactValue& v, int k) {
  std::uint64_t narrow;
  if (scaled_rounded_64(v, k, &narrow)) return narrow;
  if (v.shift == 0) return Wide{v.significand} * power_of_ten(k);
  Wide product = Wide{v.significand} * power_of_ten(k);
  Wide quotient = product >> v.shift;
  Wide remainder = product & ((Wide{1} << v.shift) - 1);
  Wide half = Wide{1} << (v.shift - 1);
  if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
  return quotient;
}

// "00" to "99": the digits are made two at a time.
constexpr struct DigitPairs {
  char of[200];
  constexpr DigitPairs() : of() {
    for (int i = 0; i < 100; ++i) {
      of[2 * i] = static_cast<char>('0' + i / 10);
      of[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
} DIGIT_PAIRS;

// Digits of `n` (1 to 10^19 - 1): floor(log10) from the bit length, right
// or one too small, and the powers of ten to tell.
int decimal_length(std::uint64_t n) {
  int t = ((64 - std::countl_zero(n)) * 1233) >> 12;
  return t + (n >= power_of_ten(t) ? 1 : 0);
}

// Writes the digits of `n` two at a time, ending just before `end`, and
// returns where they begin; one digit ("0") for zero.
[[gnu::always_inline]] inline char* put_pairs_back(char* end, std::uint64_t n) {
  char* p = end;
  while (n >= 100) {
    std::uint64_t q = n / 100;
    p -= 2;
    std::memcpy(p, DIGIT_PAIRS.of + 2 * (n - q * 100), 2);
    n = q;
  }
  if (n >= 10) {
    p -= 2;
    std::memcpy(p, DIGIT_PAIRS.of + 2 * n, 2);
  } else {
    *--p = static_cast<char>('0' + n);
  }
  return p;
}

// Stores the digits of `n` (at most 10^18), whose last digit stands at
// decimal position `exponent_of_last`. Inline, like the rounding before it:
// a pass makes the digits of every line through them.
inline void store_integer(std::uint64_t n, int exponent_of_last, DecimalDigits* out) {
  if (n == 0) {
    out->count = 0;
    out->exponent = 0;
    return;
  }
  while (n % 10 == 0) {
    n /= 10;
    ++exponent_of_last;
  }
  // Below 10^18 now: at most SIGNIFICANT_DIGITS digits, written from the
  // last one back.
  int count = decimal_length(n);
  put_pairs_back(out->digits + count, n);
  out->count = count;
  out->exponent = exponent_of_last + count - 1;
}

// Stores `length` digits from `text` that begin with the first nonzero one,
// leaving off trailing zeros.
void store_text(const char* text, int length, DecimalDigits* out) {
  while (length > 0 && text[length - 1] == '0') --length;
  for (int i = 0; i < length; ++i) out->digits[i] = text[i];
  out->count = length;
  if (length == 0) out->exponent = 0;
}

// The integer route of digits_significant; false when out of its range.
bool significant_by_integers(double magnitude, int significant, DecimalDigits* out) {
  ExactValue v;
  if (!split_value(magnitude, &v)) return false;
  // floor(log10) from floor(log2): right or one too small (checked below).
  int log2_floor = 63 - std::countl_zero(v.significand) - v.shift;
  int exponent = (log2_floor * 78913) >> 18;
  int k = significant - 1 - exponent;
  if (k < 0 || k > POWER_MAX) return false;
  const std::uint64_t top = power_of_ten(significant);
  Wide cut = scaled_floor(v, k);
  if (cut >= top && k > 0) cut = scaled_floor(v, --k);
  if (cut < top / 10 || cut >= top) return false;
  // A carry gives 10^significant, which store_integer shortens to "1".
  store_integer(static_cast<std::uint64_t>(scaled_rounded(v, k)), -k, out);
  return true;
}

void significant_by_text(double magnitude, int significant, DecimalDigits* out) {
  char text[SCIENTIFIC_TEXT_SIZE];
  std::to_chars_result r = std::to_chars(text, text + sizeof text, magnitude,
                                         std::chars_format::scientific, significant - 1);
  // "d.ddde+XX" (no point for one digit): mantissa digits to the front,
  // then the exponent.
  char mantissa[SIGNIFICANT_DIGITS];
  int length = 0;
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (*p != '.') mantissa[length++] = *p;
  }
  ++p;
  bool exponent_negative = *p == '-';
  int exponent = 0;
  for (++p; p < r.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  out->exponent = exponent_negative ? -exponent : exponent;
  store_text(mantissa, mantissa[0] == '0' ? 0 : length, out);
}

// Fixed digits through to_chars: false when they take more than
// SIGNIFICANT_DIGITS positions.
bool fixed_by_text(double magnitude, int fraction, DecimalDigits* out) {
  char text[FIXED_TEXT_SIZE];
  std::to_chars_result r = std::to_chars(text, text + sizeof text, magnitude,
                                         std::chars_format::fixed, fraction);
  char all[FIXED_TEXT_SIZE];
  int length = 0;
  int integer_digits = -1;
  for (const char* p = text; p < r.ptr; ++p) {
    if (*p == '.') {
      integer_digits = length;
    } else {
      all[length++] = *p;
    }
  }
  if (integer_digits < 0) integer_digits = length;
  int first = 0;
  while (first < length && all[first] == '0') ++first;
  if (length - first > SIGNIFICANT_DIGITS) return false;
  out->exponent = integer_digits - 1 - first;
  store_text(all + first, length - first, out);
  return true;
}

}  // namespace

void digits_significant(double value, int significant, DecimalDigits* out) {
  double magnitude = std::fabs(value);
  out->negative = std::signbit(value);
  if (magnitude == 0) {
    store_integer(0, 0, out);
  } else if (!significant_by_integers(magnitude, significant, out)) {
    significant_by_text(magnitude, significant, out);
  }
}

namespace {

// The integer route of the fixed digits: false when it does not apply, for
// more than 19 fraction digits or a magnitude outside split_value's range.
inline bool scaled_by_integers(double magnitude, int fraction, Wide* rounded) {
  ExactValue v;
  if (fraction > POWER_MAX || !split_value(magnitude, &v)) return false;
  *rounded = scaled_rounded(v, fraction);
  return true;
}

}  // namespace

bool fixed_scaled(double value, int fraction, std::uint64_t* scaled) {
  double magnitude = std::fabs(value);
  Wide rounded = 0;
  if (fraction > POWER_MAX) return false;
  if (magnitude != 0 && !scaled_by_integers(magnitude, fraction, &rounded)) return false;
  if (rounded >= FIXED_SCALED_LIMIT) return false;
  *scaled = static_cast<std::uint64_t>(rounded);
  return true;
}

int write_fixed(char* out, std::uint64_t scaled, int fraction, bool point) {
  int digits = scaled == 0 ? 1 : decimal_length(scaled);
  if (digits <= fraction) digits = fraction + 1;
  int length = digits + (point ? 1 : 0);
  // From the last fraction digit back, zeros where `scaled` has run out,
  // then the point and the whole part.
  char* p = out + length;
  int k = fraction;
  for (; k >= 2; k -= 2) {
    std::uint64_t q = scaled / 100;
    p -= 2;
    std::memcpy(p, DIGIT_PAIRS.of + 2 * (scaled - q * 100), 2);
    scaled = q;
  }
  if (k > 0) {
    std::uint64_t q = scaled / 10;
    *--p = static_cast<char>('0' + (scaled - q * 10));
    scaled = q;
  }
  if (point) *--p = '.';
  put_pairs_back(p, scaled);
  return length;
}

void digits_fixed(double value, int fraction, DecimalDigits* out) {
  double magnitude = std::fabs(value);
  out->negative = std::signbit(value);
  if (magnitude == 0) {
    store_integer(0, 0, out);
    return;
  }
  Wide rounded;
  if (scaled_by_integers(magnitude, fraction, &rounded)) {
    if (rounded < FIXED_SCALED_LIMIT) {
      store_integer(static_cast<std::uint64_t>(rounded), -fraction, out);
      return;
    }
  } else if (magnitude < FIXED_DIRECT_LIMIT && fixed_by_text(magnitude, fraction, out)) {
    return;
  }
  // The rounding asked for reaches past the 18th significant digit.
  digits_significant(value, SIGNIFICANT_DIGITS, out);
}
