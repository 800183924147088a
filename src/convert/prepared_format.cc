// The format is scanned as print_number scans it (scan_format), once: what
// it would copy is kept, and the value's place among it.
#include "convert/prepared_format.h"

#include "convert/number_layout.h"
#include "convert/print_conversion.h"

void prepare_format(const char* format, PreparedFormat* prepared) {
  // A specification cut at the limit must read as cut, so it is scanned
  // from a copy that ends there.
  char cut[PREPARED_FORMAT_MAX + 1];
  std::size_t size = 0;
  for (; size < PREPARED_FORMAT_MAX && format[size] != '\0'; ++size) cut[size] = format[size];
  cut[size] = '\0';

  // What is kept is never longer than what it comes from.
  std::size_t n = 0;
  prepared->has_conversion = false;
  scan_format(
      cut, [&](char c) { prepared->text[n++] = c; },
      [&](const ConversionSpec& spec) {
        prepared->has_conversion = true;
        prepared->spec = spec;
        prepared->before_length = n;
      });
  if (!prepared->has_conversion) prepared->before_length = n;
  prepared->length = n;
}

std::size_t print_prepared(char* target, std::size_t capacity, const PreparedFormat& format,
                           double value) {
  if (capacity == 0) return 0;
  TextOutput out{target, target + capacity - 1};
  put_text(&out, format.text, format.before_length);
  if (format.has_conversion) print_conversion(format.spec, value, &out);
  put_text(&out, format.text + format.before_length, format.length - format.before_length);
  *out.next = '\0';
  return static_cast<std::size_t>(out.next - target);
}
