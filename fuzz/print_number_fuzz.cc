// print_number on any format and any double: the first 8 input bytes are
// the value, the rest (up to the first zero byte) the format, of any length.
// Checked besides running clean under the sanitizers:
// - it writes within the capacity it is given (exact-size heap buffers, so
//   one byte more is a heap overflow) and ends the text with a zero byte;
// - a smaller capacity cuts the same text: its result is a prefix;
// - a format without '%' prints as itself;
// - a format of one ordinary conversion between literal texts prints what
//   the C library prints, where only the ordinary printf rules apply
//   (finite value, at most 18 significant digits, at most 40 digits, fixed
//   values below 1e40), and an infinity or NaN as its signed word padded to
//   the width.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/fault.h"
#include "convert/print_number.h"
#include "convert/read_number.h"
#include "testing/printf_agreement.h"

namespace {

// The conversion pass prints into its 2048-byte line buffer.
constexpr std::size_t LINE_CAPACITY = 2048;

[[noreturn]] void fail(const char* what, const char* format, double value, const char* got,
                       const char* want) {
  std::fprintf(stderr, "%s: format \"%s\", value %a\n  got  \"%s\"\n  want \"%s\"\n", what,
               format, value, got, want);
  std::abort();
}

// Prints into a heap block of exactly `capacity` bytes; the caller frees it.
char* print_exact(std::size_t capacity, const char* format, double value) {
  char* target = static_cast<char*>(std::malloc(capacity));
  print_number(target, capacity, format, value);
  if (!std::memchr(target, 0, capacity)) fail("no zero byte within the capacity", format, value, "", "");
  return target;
}

// One conversion of the plain form %F*0?W?(.P)?l?[eEfgG], where F is one
// of "-+ #" or a '0' after a '-', at most 3 width and 2 precision digits,
// with no other '%' in the format.
struct Ordinary {
  std::size_t start = 0, end = 0;  // the specification's bytes
  bool left = false;
  int width = 0;
  int precision = 6;
  char conversion = 'f';
};

bool read_digits(const char** p, int most, int* value) {
  int n = 0;
  *value = 0;
  for (; **p >= '0' && **p <= '9'; ++*p, ++n)
    if (n < most) *value = *value * 10 + (**p - '0');
  return n <= most;
}

bool ordinary_format(const char* format, Ordinary* o) {
  const char* percent = std::strchr(format, '%');
  if (!percent) return false;
  const char* p = percent + 1;
  for (; *p == '-' || *p == '+' || *p == ' ' || *p == '#' || (*p == '0' && o->left); ++p)
    o->left |= *p == '-';
  if (*p == '0') ++p;
  if (!read_digits(&p, 3, &o->width)) return false;
  if (*p == '.') {
    ++p;
    if (!read_digits(&p, 2, &o->precision)) return false;
  }
  if (*p == 'l') ++p;
  if (*p == '\0' || !std::strchr("eEfgG", *p)) return false;
  o->conversion = *p;
  if (std::strchr(p + 1, '%')) return false;
  if (o->precision == 0 && (o->conversion == 'g' || o->conversion == 'G')) o->precision = 1;
  o->start = static_cast<std::size_t>(percent - format);
  o->end = static_cast<std::size_t>(p + 1 - format);
  return true;
}

void check_against_expected(const char* format, double value, const char* full) {
  Ordinary o;
  if (!ordinary_format(format, &o)) return;
  if (std::isfinite(value)) {
    if (!ordinary_printf_rules_apply(o.conversion, o.precision, value)) return;
    char want[LINE_CAPACITY];
    // The format passed the strict shape test above: one double, nothing else.
    std::snprintf(want, sizeof want, format, value);
    if (std::strcmp(full, want) != 0) fail("differs from the C library", format, value, full, want);
    return;
  }
  bool negative = std::signbit(value);
  std::string word = std::isnan(value) ? (negative ? "-NAN" : "+NAN") : (negative ? "-INF" : "+INF");
  std::string field = word;
  if (o.width > static_cast<int>(word.size())) {
    std::string pad(static_cast<std::size_t>(o.width) - word.size(), ' ');
    field = o.left ? word + pad : pad + word;
  }
  std::string want = std::string(format, o.start) + field + (format + o.end);
  if (want.size() > LINE_CAPACITY - 1) want.resize(LINE_CAPACITY - 1);
  if (want != full) fail("word printed wrongly", format, value, full, want.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_fp_environment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double value = 0;
  std::size_t value_bytes = size < sizeof value ? size : sizeof value;
  std::memcpy(&value, data, value_bytes);
  std::size_t format_size = size - value_bytes;
  char* format = static_cast<char*>(std::malloc(format_size + 1));
  std::memcpy(format, data + value_bytes, format_size);
  format[format_size] = '\0';

  char* full = print_exact(LINE_CAPACITY, format, value);
  std::size_t length = std::strlen(full);

  // Cut short at a few capacities: the same text, only shorter.
  const std::size_t capacities[] = {1, 1 + length / 2, length, length + 1};
  for (std::size_t capacity : capacities) {
    if (capacity == 0 || capacity > LINE_CAPACITY) continue;
    char* cut = print_exact(capacity, format, value);
    std::size_t kept = capacity - 1 < length ? capacity - 1 : length;
    if (std::strlen(cut) != kept || std::memcmp(cut, full, kept) != 0)
      fail("a smaller capacity printed other bytes", format, value, cut, full);
    std::free(cut);
  }

  if (!std::strchr(format, '%')) {
    std::string want(format, std::strlen(format) < LINE_CAPACITY - 1 ? std::strlen(format)
                                                                     : LINE_CAPACITY - 1);
    if (want != full) fail("plain text changed", format, value, full, want.c_str());
  }
  check_against_expected(format, value, full);

  std::free(full);
  std::free(format);
  return 0;
}
