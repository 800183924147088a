// Printing one double through a printf-style format from a rule file.
#pragma once

#include <cstddef>

// Precision of a floating conversion that gives none.
constexpr int DEFAULT_PRECISION = 6;
// Largest precision honoured; most digits that one conversion prints.
constexpr int PRINT_DIGITS_MAX = 40;

// Prints `value` through `format` (zero-terminated) into `target`, from its
// first byte, always ending it with a zero byte. At most `capacity` bytes are
// written, the zero byte included: longer output is cut at the capacity.
// The format is never handed to the C library; nothing but `value` is read.
//
// Only the first conversion ('e', 'E', 'f', 'g', 'G') prints the value. An
// invalid specification, one of another kind ('d', 's', 'n', …), the size
// letter 'L', a '*' width or precision, and any conversion after the first
// are copied as text from their '%' to the end of the format; "%%" still
// gives '%' after the value. Infinities and NaNs print as "+INF", "-INF",
// "+NAN", "-NAN": the word carries its own sign, so '+' and ' ' change
// nothing, '0' pads with spaces, and the width and '-' apply as usual.
void print_number(char* target, std::size_t capacity, const char* format, double value);
