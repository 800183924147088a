#include "convert/number_layout.h"

#include <cstring>

namespace {

// Longest text of a number before width padding: a sign, "0." and 43
// fraction digits ('g' with 40 significant digits from 1e-4 on), or
// 40 mantissa digits, a point and "e-324".
constexpr int BODY_SIZE = 64;

// The digit at decimal position `position` (0 the units, -1 the tenths).
char digit_at(const DecimalDigits& digits, int position) {
  int index = digits.exponent - position;
  return index >= 0 && index < digits.count ? digits.digits[index] : '0';
}

// Appends the point and the fraction digits given by `digit_of(k)`, k from
// 1, then drops what the shape and flags leave off.
template <typename DigitOf>
void put_fraction(char* body, int* length, const NumberShape& shape, unsigned flags,
                  DigitOf digit_of) {
  int n = *length;
  int point = n;
  body[n++] = '.';
  for (int k = 1; k <= shape.fraction_digits; ++k) body[n++] = digit_of(k);
  if (shape.drop_trailing_zeros) {
    while (n > point + 1 && body[n - 1] == '0') --n;
  }
  if (n == point + 1 && !(flags & FLAG_ALT)) --n;
  *length = n;
}

void put_exponent(char* body, int* length, char letter, int exponent) {
  int n = *length;
  body[n++] = letter;
  body[n++] = exponent < 0 ? '-' : '+';
  if (exponent < 0) exponent = -exponent;
  if (exponent >= 100) body[n++] = static_cast<char>('0' + exponent / 100);
  body[n++] = static_cast<char>('0' + exponent / 10 % 10);
  body[n++] = static_cast<char>('0' + exponent % 10);
  *length = n;
}

// Pads `body` to the width: spaces after it under '-', zeros after its
// first `sign_length` bytes under '0' (when `zeros_allowed`), else spaces
// before it.
void put_field(const ConversionSpec& spec, const char* body, int length, int sign_length,
               bool zeros_allowed, TextOutput* out) {
  std::size_t pad = spec.width > length ? static_cast<std::size_t>(spec.width - length) : 0;
  if (spec.flags & FLAG_LEFT) {
    put_text(out, body, length);
    put_repeated(out, ' ', pad);
  } else if ((spec.flags & FLAG_ZERO) && zeros_allowed) {
    put_text(out, body, sign_length);
    put_repeated(out, '0', pad);
    put_text(out, body + sign_length, length - sign_length);
  } else {
    put_repeated(out, ' ', pad);
    put_text(out, body, length);
  }
}

}  // namespace

void put_text(TextOutput* out, const char* text, std::size_t n) {
  std::size_t room = static_cast<std::size_t>(out->end - out->next);
  if (n > room) n = room;
  std::memcpy(out->next, text, n);
  out->next += n;
}

void put_byte(TextOutput* out, char c) {
  if (out->next < out->end) *out->next++ = c;
}

void put_repeated(TextOutput* out, char c, std::size_t n) {
  std::size_t room = static_cast<std::size_t>(out->end - out->next);
  if (n > room) n = room;
  std::memset(out->next, c, n);
  out->next += n;
}

void lay_out_number(const ConversionSpec& spec, const NumberShape& shape,
                    const DecimalDigits& digits, TextOutput* out) {
  char body[BODY_SIZE];
  int n = 0;
  if (digits.negative) {
    body[n++] = '-';
  } else if (spec.flags & FLAG_PLUS) {
    body[n++] = '+';
  } else if (spec.flags & FLAG_SPACE) {
    body[n++] = ' ';
  }
  int sign_length = n;

  if (shape.exponent_style) {
    body[n++] = digits.count > 0 ? digits.digits[0] : '0';
    put_fraction(body, &n, shape, spec.flags,
                 [&](int k) { return k < digits.count ? digits.digits[k] : '0'; });
    put_exponent(body, &n, shape.exponent_letter, digits.exponent);
  } else {
    int top = digits.exponent > 0 ? digits.exponent : 0;
    for (int position = top; position >= 0; --position) body[n++] = digit_at(digits, position);
    put_fraction(body, &n, shape, spec.flags, [&](int k) { return digit_at(digits, -k); });
  }
  put_field(spec, body, n, sign_length, true, out);
}

void lay_out_word(const ConversionSpec& spec, const char* word, TextOutput* out) {
  put_field(spec, word, static_cast<int>(std::strlen(word)), 0, false, out);
}
