// Parsing one conversion specification of a printf-style format for a double.
#pragma once

// Flags of a conversion, as a bitmask.
constexpr unsigned FLAG_LEFT = 1;    // '-': pad on the right
constexpr unsigned FLAG_PLUS = 2;    // '+': '+' before a result without '-'
constexpr unsigned FLAG_SPACE = 4;   // ' ': a space there instead
constexpr unsigned FLAG_ALT = 8;     // '#': keep the point (and 'g' zeros)
constexpr unsigned FLAG_ZERO = 16;   // '0': zeros between sign and digits

// A conversion letter with everything before it resolved: conflicting flags
// settled, the precision defaulted and clamped.
struct ConversionSpec {
  unsigned flags;
  int width;       // 0 when none is given; saturates, the output cuts anyway
  int precision;   // fraction digits ('e', 'f') or significant digits ('g')
  char conversion; // 'e', 'E', 'f', 'g' or 'G'
};

// Parses the specification that starts at the '%' in `text`. Returns the
// number of bytes it takes, the conversion letter included, and fills
// `spec`; returns 0 for an invalid specification (parts out of order, a
// letter that is not a floating conversion, the text ending first).
int parse_conversion(const char* text, ConversionSpec* spec);

// scan_format's default for where a format turns to text: nothing to do.
struct RestIsText {
  void operator()(const char*, bool) const {}
};

// Reads a zero-terminated format as it prints: `text(c)` for every byte
// printed as it stands ("%%" gives one '%'; from an invalid or a second
// specification on, every byte to the end), and `conversion(spec)` at the
// first valid specification, where the value goes. Only one value is ever
// handed over, so there is at most one conversion. Where the rest turns to
// text, `rest_is_text(at, after_conversion)` is told first: at the '%' of
// the specification that is invalid, or the second one.
template <typename Text, typename Conversion, typename Rest = RestIsText>
void scan_format(const char* format, Text text, Conversion conversion, Rest rest_is_text = {}) {
  bool converted = false;
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      text(*p++);
      continue;
    }
    if (p[1] == '%') {
      text('%');
      p += 2;
      continue;
    }
    ConversionSpec spec;
    int length = converted ? 0 : parse_conversion(p, &spec);
    if (length == 0) {
      rest_is_text(p, converted);
      while (*p != '\0') text(*p++);
      return;
    }
    conversion(spec);
    converted = true;
    p += length;
  }
}
