#include "convert/number_layout.h"

#include <cstring>

#include "host/copy_bytes.h"

namespace {

// Longest text of a number before width padding: a sign, "0." and 43
// fraction digits ('g' with 40 significant digits from 1e-4 on), or
// 40 mantissa digits, a point and "e-324".
constexpr int BODY_SIZE = 64;

// Writes the sign the flags ask for at `body` and returns its length.
inline int put_sign(char* body, bool negative, unsigned flags) {
  if (negative) {
    body[0] = '-';
  } else if (flags & FLAG_PLUS) {
    body[0] = '+';
  } else if (flags & FLAG_SPACE) {
    body[0] = ' ';
  } else {
    return 0;
  }
  return 1;
}

// Writes `n` digits from index `first` of the stored ones on (index 0 the
// first digit, at decimal position `digits.exponent`), zeros where none is
// stored, and returns the end.
[[gnu::always_inline]] inline char* put_digit_run(char* p, const DecimalDigits& digits, int first,
                                                  int n) {
  int end = first + n;
  for (; first < 0 && first < end; ++first) *p++ = '0';
  int stored_end = digits.count < end ? digits.count : end;
  if (first < stored_end) {
    copy_bytes(p, digits.digits + first, static_cast<std::size_t>(stored_end - first));
    p += stored_end - first;
    first = stored_end;
  }
  for (; first < end; ++first) *p++ = '0';
  return p;
}

// Appends the point and the fraction digits, from stored index `first` on,
// then drops what the shape and flags leave off.
void put_fraction(char* body, int* length, const NumberShape& shape, unsigned flags,
                  const DecimalDigits& digits, int first) {
  int point = *length;
  body[point] = '.';
  char* end = put_digit_run(body + point + 1, digits, first, shape.fraction_digits);
  int n = static_cast<int>(end - body);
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

// Lays out one number as a field: its sign as the flags ask, then what
// `put_digits(body, length_so_far)` writes after it (returning the new
// length), padded to the width. Without a width there is no padding: the
// number goes straight into the target when the longest one fits there.
template <typename PutDigits>
[[gnu::always_inline]] inline void lay_out_signed(const ConversionSpec& spec, bool negative, TextOutput* out,
                                                  PutDigits put_digits) {
  char local[BODY_SIZE];
  bool in_place = spec.width == 0 && out->end - out->next >= BODY_SIZE;
  char* body = in_place ? out->next : local;
  int sign_length = put_sign(body, negative, spec.flags);
  int n = put_digits(body, sign_length);
  if (in_place) {
    out->next += n;
    return;
  }
  put_field(spec, local, n, sign_length, true, out);
}

}  // namespace

void put_text(TextOutput* out, const char* text, std::size_t n) {
  std::size_t room = static_cast<std::size_t>(out->end - out->next);
  if (n > room) n = room;
  copy_bytes(out->next, text, n);
  out->next += n;
}

void put_byte(TextOutput* out, char c) {
  if (out->next < out->end) *out->next++ = c;
}

void put_repeated(TextOutput* out, char c, std::size_t n) {
  if (n == 0) return;  // no padding, the common case
  std::size_t room = static_cast<std::size_t>(out->end - out->next);
  if (n > room) n = room;
  std::memset(out->next, c, n);
  out->next += n;
}

void lay_out_number(const ConversionSpec& spec, const NumberShape& shape,
                    const DecimalDigits& digits, TextOutput* out) {
  lay_out_signed(spec, digits.negative, out, [&](char* body, int n) {
    if (shape.exponent_style) {
      body[n++] = digits.count > 0 ? digits.digits[0] : '0';
      put_fraction(body, &n, shape, spec.flags, digits, 1);
      put_exponent(body, &n, shape.exponent_letter, digits.exponent);
    } else {
      // Positions from the units (or the first digit above them) down.
      int top = digits.exponent > 0 ? digits.exponent : 0;
      n = static_cast<int>(put_digit_run(body + n, digits, digits.exponent - top, top + 1) - body);
      put_fraction(body, &n, shape, spec.flags, digits, digits.exponent + 1);
    }
    return n;
  });
}

void lay_out_fixed(const ConversionSpec& spec, bool negative, std::uint64_t scaled, int fraction,
                   TextOutput* out) {
  bool point = fraction > 0 || (spec.flags & FLAG_ALT);
  lay_out_signed(spec, negative, out,
                 [&](char* body, int n) { return n + write_fixed(body + n, scaled, fraction, point); });
}

void lay_out_word(const ConversionSpec& spec, const char* word, TextOutput* out) {
  put_field(spec, word, static_cast<int>(std::strlen(word)), 0, false, out);
}
