#include "convert/format_spec.h"

#include <climits>

#include "convert/print_number.h"

namespace {

constexpr int PRECISION_NONE = -1;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Size letters are accepted and change nothing. 'L' (long double) is not
// among them: there is no long double to read.
bool is_size_letter(char c) {
  return c == 'h' || c == 'H' || c == 'l' || c == 'N' || c == 'F';
}

bool is_conversion_letter(char c) {
  return c == 'e' || c == 'E' || c == 'f' || c == 'g' || c == 'G';
}

// Reads decimal digits, saturating instead of overflowing.
const char* read_count(const char* p, int* count) {
  int n = 0;
  for (; is_digit(*p); ++p) {
    int digit = *p - '0';
    n = n > (INT_MAX - digit) / 10 ? INT_MAX : n * 10 + digit;
  }
  *count = n;
  return p;
}

}  // namespace

int parse_conversion(const char* text, ConversionSpec* spec) {
  const char* p = text + 1;

  // Flags. A '0' ends them, unless a '-' came before it: then it pads
  // nothing and is passed over as if it were not there, so the flags go on
  // ("%-0#8f"). A flag byte that turns up after the flags fits no later
  // part, so it makes the whole thing invalid ("%0-8f").
  unsigned flags = 0;
  for (;; ++p) {
    if (*p == '-') {
      flags |= FLAG_LEFT;
    } else if (*p == '+') {
      flags |= FLAG_PLUS;
    } else if (*p == ' ') {
      flags |= FLAG_SPACE;
    } else if (*p == '#') {
      flags |= FLAG_ALT;
    } else if (*p == '0' && (flags & FLAG_LEFT)) {
      continue;
    } else if (*p == '0') {
      flags |= FLAG_ZERO;
      ++p;
      break;
    } else {
      break;
    }
  }
  if (flags & FLAG_PLUS) flags &= ~FLAG_SPACE;

  // Width.
  int width = 0;
  p = read_count(p, &width);

  // Precision; a '.' without digits means 0.
  int precision = PRECISION_NONE;
  if (*p == '.') p = read_count(p + 1, &precision);

  // Size letters, then the conversion letter.
  while (is_size_letter(*p)) ++p;
  char conversion = *p;
  if (!is_conversion_letter(conversion)) return 0;

  if (precision == PRECISION_NONE) precision = DEFAULT_PRECISION;
  if (precision > PRINT_DIGITS_MAX) precision = PRINT_DIGITS_MAX;
  if (precision == 0 && (conversion == 'g' || conversion == 'G')) precision = 1;

  spec->flags = flags;
  spec->width = width;
  spec->precision = precision;
  spec->conversion = conversion;
  return static_cast<int>(p + 1 - text);
}
