#include "testing/printf_agreement.h"

#include <cmath>
#include <cstdio>

#include "convert/print_number.h"
#include "convert/read_number.h"

namespace {

// Whether `magnitude` rounded to `precision` fraction digits shows at most
// 18 significant digit positions, or is zero shown with at most 40 digits.
bool fixed_digits_ordinary(double magnitude, int precision) {
  if (precision > PRINT_DIGITS_MAX) return false;
  char text[512];
  std::snprintf(text, sizeof text, "%.*f", precision, magnitude);
  int positions = 0;
  bool significant = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p >= '1' && *p <= '9') significant = true;
    if (significant && *p != '.') ++positions;
  }
  return significant ? positions <= SIGNIFICANT_DIGITS : 1 + precision <= PRINT_DIGITS_MAX;
}

}  // namespace

bool ordinary_printf_rules_apply(char conversion, int precision, double value) {
  if (!std::isfinite(value)) return false;
  switch (conversion) {
    case 'e':
    case 'E':
      return precision + 1 <= SIGNIFICANT_DIGITS;
    case 'g':
    case 'G':
      return precision <= SIGNIFICANT_DIGITS;
    default:
      return fixed_digits_ordinary(std::fabs(value), precision);
  }
}
