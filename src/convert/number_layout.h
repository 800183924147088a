// Laying out rounded digits as the text of one conversion: sign, digits,
// point, exponent and width padding. Knows nothing of binary floating point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/decimal_digits.h"
#include "convert/format_spec.h"

// The caller's target with room left: bytes go to `next` while it is before
// `end`; later bytes are dropped.
struct TextOutput {
  char* next;
  char* end;
};

void put_byte(TextOutput* out, char c);
void put_text(TextOutput* out, const char* text, std::size_t n);
void put_repeated(TextOutput* out, char c, std::size_t n);

// How the digits are to be shown.
struct NumberShape {
  bool exponent_style;       // d.ddde+XX rather than ddd.ddd
  int fraction_digits;       // digits after the point before any dropping
  bool drop_trailing_zeros;  // 'g' without '#': trailing fraction zeros go
  char exponent_letter;      // 'e' or 'E'
};

// Writes the number as one field of `spec.width`, honouring its flags.
void lay_out_number(const ConversionSpec& spec, const NumberShape& shape,
                    const DecimalDigits& digits, TextOutput* out);

// Writes `scaled` / 10^fraction (scaled below FIXED_SCALED_LIMIT, fraction
// at most 19) in the fixed style as one field of `spec.width`: the text
// lay_out_number gives the same value's digits, laid out straight from the
// integer.
void lay_out_fixed(const ConversionSpec& spec, bool negative, std::uint64_t scaled, int fraction,
                   TextOutput* out);

// Writes a word that carries its own sign ("+INF", "-NAN", …) as one field:
// the width and '-' apply; '+', ' ' change nothing and '0' pads with spaces.
void lay_out_word(const ConversionSpec& spec, const char* word, TextOutput* out);
