// The format is scanned once (scan_format): literal bytes are copied, "%%"
// gives '%', and the first conversion specification prints the value. From
// a second conversion on, and from any invalid specification on (which
// includes conversions of other kinds, 'L' and '*'), the '%' and the rest
// of the format are copied as text.
#include "convert/print_number.h"

#include "convert/format_spec.h"
#include "convert/number_layout.h"
#include "convert/print_conversion.h"

void print_number(char* target, std::size_t capacity, const char* format, double value) {
  if (capacity == 0) return;
  TextOutput out{target, target + capacity - 1};
  scan_format(
      format, [&](char c) { put_byte(&out, c); },
      [&](const ConversionSpec& spec) { print_conversion(spec, value, &out); });
  *out.next = '\0';
}
