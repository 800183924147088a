// floor_child: the converter's half of the floor. Reads the text from the
// socket on descriptor 3 in 64 KiB pieces and answers each line on the same
// socket: 'K' to keep it, or 'R', the new line and '\n' for a numeric line
// (spaces, then a digit or a minus sign), whose number, commas ignored,
// divided by 2.54 is printed as "%.2f in" prints it. Nothing else is read
// or checked: this is the least a converter could do, not a converter. It
// gives the converter's text on tools/bench's texts (which checks that),
// not on every text: it reckons in double precision, the converter in its
// own, and a quotient a hair from a half-hundredth may round either way.
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

enum { LINK_FD = 3, PIECE = 1 << 16, MAX_LINE = 2048, MAX_ANSWER = 64 };

static char answers[PIECE];
static size_t answers_used;
static char text[PIECE + MAX_LINE];

static void send_answers(void) {
  for (size_t done = 0; done < answers_used;) {
    ssize_t n = write(LINK_FD, answers + done, answers_used - done);
    if (n <= 0) _exit(2);
    done += (size_t)n;
  }
  answers_used = 0;
}

// Writes VALUE as "%.2f" would: rounded to the nearest hundredth, a tie to
// the even one. The rounded product by 100 keeps the side of the half
// that the exact one is on, unless it lands on the half: only then does
// fma's exact error of the product decide.
static char *put_hundredths(char *out, double value) {
  if (signbit(value)) {
    *out++ = '-';
    value = -value;
  }
  double scaled = value * 100;
  uint64_t cents = (uint64_t)scaled;
  double rest = scaled - (double)cents;
  if (rest == 0.5) {
    double error = fma(value, 100, -scaled);
    if (error > 0 || (error == 0 && (cents & 1))) cents++;
  } else if (rest > 0.5) {
    cents++;
  }
  char digits[24];
  int n = 0;
  for (uint64_t units = cents / 100; n == 0 || units; units /= 10) digits[n++] = (char)('0' + units % 10);
  while (n) *out++ = digits[--n];
  *out++ = '.';
  *out++ = (char)('0' + cents / 10 % 10);
  *out++ = (char)('0' + cents % 10);
  return out;
}

// Answers one line, given without its '\n'.
static void answer(const char *line, const char *end) {
  if (answers_used > sizeof answers - MAX_ANSWER) send_answers();
  const char *p = line;
  while (p < end && *p == ' ') p++;
  if (p == end || (*p != '-' && (*p < '0' || *p > '9'))) {
    answers[answers_used++] = 'K';
    return;
  }
  int negative = *p == '-';
  p += negative;
  // The digits as one integer and one division by a power of ten: the
  // value rounded once.
  uint64_t digits = 0;
  double scale = 1;
  int after_point = 0;
  for (; p < end; p++) {
    if (*p == ',') continue;
    if (*p == '.' && !after_point) {
      after_point = 1;
      continue;
    }
    if (*p < '0' || *p > '9') break;
    digits = digits * 10 + (uint64_t)(*p - '0');
    if (after_point) scale *= 10;
  }
  double value = (double)digits / scale;
  char *out = answers + answers_used;
  *out++ = 'R';
  out = put_hundredths(out, (negative ? -value : value) / 2.54);
  memcpy(out, " in\n", 4);
  answers_used = (size_t)(out + 4 - answers);
}

int main(void) {
  size_t held = 0;  // the start of a line whose end has not come yet
  for (;;) {
    ssize_t n = read(LINK_FD, text + held, sizeof text - held);
    if (n < 0) _exit(2);
    if (n == 0) {
      if (held) answer(text, text + held);
      break;
    }
    char *line = text, *end = text + held + n;
    for (char *nl; (nl = memchr(line, '\n', (size_t)(end - line))); line = nl + 1) answer(line, nl);
    held = (size_t)(end - line);
    memmove(text, line, held);
  }
  send_answers();
  return 0;
}
