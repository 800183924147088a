// Writing a number's decimal digits into a buffer by hand: the child's
// environment is filled in after fork, where only async-signal-safe work is
// allowed, and the trace writes a line per request on the hot path.
#pragma once

// Writes `value`'s digits at `p` (no zero byte); returns the end.
inline char* put_decimal(char* p, unsigned long value) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  while (n) *p++ = digits[--n];
  return p;
}
