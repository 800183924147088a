// The format is scanned once: literal bytes are copied, "%%" gives '%', and
// the first conversion specification prints the value. Only one double is
// ever handed over, so from a second conversion on, and from any invalid
// specification on (which includes conversions of other kinds, 'L' and '*'),
// the '%' and the rest of the format are copied as text.
#include "convert/print_number.h"

#include "convert/format_spec.h"
#include "convert/number_layout.h"
#include "convert/print_conversion.h"

namespace {

void put_rest(TextOutput* out, const char* text) {
  while (*text != '\0') put_byte(out, *text++);
}

}  // namespace

void print_number(char* target, std::size_t capacity, const char* format, double value) {
  if (capacity == 0) return;
  TextOutput out{target, target + capacity - 1};
  bool value_printed = false;
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      put_byte(&out, *p++);
      continue;
    }
    if (p[1] == '%') {
      put_byte(&out, '%');
      p += 2;
      continue;
    }
    ConversionSpec spec;
    int length = value_printed ? 0 : parse_conversion(p, &spec);
    if (length == 0) {
      put_rest(&out, p);
      break;
    }
    print_conversion(spec, value, &out);
    value_printed = true;
    p += length;
  }
  *out.next = '\0';
}
