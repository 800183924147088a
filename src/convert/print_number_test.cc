/*
 * Pins the exact text print_number gives, rounding, digit limits, padding and cutting included.
 * Most tests are tables of Case rows that expect_cases prints through printed, with room for a
 * whole line. The capacity tests go through printed_into instead, which also reports the byte just
 * past the capacity. Expected strings are written out rather than computed by another printer,
 * because many rows differ from what the C library prints.
 */
#include "convert/print_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr std::size_t LINE_CAPACITY = 2048;

// The buffer is shared by all calls, but the result is a copy, so earlier results stay valid. The
// capacity must be at least 1: at 0 print_number writes nothing and the previous call's text would
// come back.
std::string printed(const char* format, double value, std::size_t capacity = LINE_CAPACITY) {
  static char target[LINE_CAPACITY + 16];
  print_number(target, capacity, format, value);
  return target;
}

std::string zeros(int n) { return std::string(n, '0'); }

struct Case {
  const char* format;
  double value;
  std::string expected;
};

// EXPECT_EQ does not stop the test, so one run reports every failing row, named by its format and
// value.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(printed(c.format, c.value), c.expected)
        << "format \"" << c.format << "\", value " << c.value;
  }
}

const double INF = std::numeric_limits<double>::infinity();
// Negating it flips only the sign bit, which is what chooses between "+NAN" and "-NAN".
const double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
const double DOUBLE_MAX = std::numeric_limits<double>::max();
const double SMALLEST = std::numeric_limits<double>::denorm_min();

// The 'g' rows sit on both edges of the fixed style at the default precision 6: 100000 has
// exponent 5 and stays fixed, 1000000 has 6 and switches; 0.0001 has -4 and stays, 0.00001 has -5
// and switches.
TEST(PrintNumber, StandardConversions) {
  expect_cases({
      {"%f", 12, "12.000000"},
      {"%f", 0.5, "0.500000"},
      {"%#.0f", 2, "2."},
      {"%.0f", 2, "2"},
      {"%.f", 2.5, "2"},
      {"%e", 12.5, "1.250000e+01"},
      {"%E", 12.5, "1.250000E+01"},
      {"%.0e", 12.5, "1e+01"},
      {"%#.0e", 12.5, "1.e+01"},
      {"%e", 0, "0.000000e+00"},
      {"%e", 1e100, "1.000000e+100"},
      {"%e", SMALLEST, "4.940656e-324"},
      {"%g", 100000, "100000"},
      {"%g", 1000000, "1e+06"},
      {"%g", 0.0001, "0.0001"},
      {"%g", 0.00001, "1e-05"},
      {"%g", 0, "0"},
      {"%g", 999999.5, "1e+06"},  // the exponent of the rounded value decides
      {"%.3g", 999.5, "1e+03"},
      {"%.0g", 0.5, "0.5"},
      {"%.0g", 123, "1e+02"},
      {"%#g", 1, "1.00000"},
      {"%#.3g", 1, "1.00"},
      {"%G", 1e-10, "1E-10"},
      {"%g", SMALLEST, "4.94066e-324"},
      {"%.3g", 0.0001234, "0.000123"},
  });
}

// Every value but the last is exact in binary, so these are true ties: 0.125 goes down to 0.12 and
// 0.375 up to 0.38, both to an even digit.
TEST(PrintNumber, RoundsHalfwayToEven) {
  expect_cases({
      {"%.0f", 2.5, "2"},
      {"%.0f", 3.5, "4"},
      {"%.0f", 0.5, "0"},
      {"%.2f", 0.125, "0.12"},
      {"%.2f", 0.375, "0.38"},
      {"%.0e", 25, "2e+01"},
      {"%.1e", 1.125, "1.1e+00"},
      // 1.005 is stored a little below the tie.
      {"%.2f", 1.005, "1.00"},
  });
}

// Digits past the 18th print as zeros even when the double has more: 2^60 is 1152921504606846976,
// which rounds to 115292150460684698 and one filler zero.
TEST(PrintNumber, AtMostEighteenSignificantDigits) {
  expect_cases({
      {"%.20f", 0.1, "0.10000000000000000600"},
      {"%.30f", 1.0 / 3, "0.333333333333333315" + zeros(12)},
      {"%.0f", std::ldexp(1, 60), "1152921504606846980"},
      {"%.0f", std::ldexp(1, 63), "9223372036854775810"},
      {"%.20e", std::ldexp(1, 60), "1.15292150460684698000e+18"},
      {"%.18g", 0.1, "0.100000000000000006"},
      {"%.19g", 0.1, "0.100000000000000006"},
      {"%#.19g", 0.1, "0.1000000000000000060"},
  });
}

// The count starts at the first significant digit: 12.5 has two integer digits, so 38 of the 40
// fraction digits remain, a 5 and 37 zeros. For 0.5 the leading zero does not count, and all 40
// stay.
TEST(PrintNumber, AtMostFortyDigits) {
  expect_cases({
      {"%.40f", 12.5, "12.5" + zeros(37)},
      {"%.50f", 12.5, "12.5" + zeros(37)},
      {"%.40f", 123456.5, "123456.5" + zeros(33)},
      {"%.40f", 0.5, "0.5" + zeros(39)},
      // A result that rounds to zero counts from its units digit.
      {"%.40f", 0, "0." + zeros(39)},
      {"%.40f", 4e-41, "0." + zeros(39)},
      {"%.40f", 6e-41, "0." + zeros(39) + "1"},
      {"%.40e", 1, "1." + zeros(39) + "e+00"},
      {"%.50e", -2, "-2." + zeros(39) + "e+00"},
      {"%#.40g", 1, "1." + zeros(39)},
      {"%.50g", 0.1, "0.100000000000000006"},
  });
}

// The integer digits of 2^130 use up all 40, so no fraction is left and the point shows only with
// '#'. From exponent 40 on, the precision is ignored and 39 fraction digits print, 17 significant
// ones and 22 zeros.
TEST(PrintNumber, FixedFromOneE40UsesTheExponentStyle) {
  const double two_130 = std::ldexp(1, 130);  // 1.36e39, 40 integer digits
  const double two_133 = std::ldexp(1, 133);  // 1.09e40
  expect_cases({
      {"%f", two_130, "136112946768375385" + zeros(22)},
      {"%#f", two_130, "136112946768375385" + zeros(22) + "."},
      {"%f", two_133, "1.08890357414700308" + zeros(22) + "e+40"},
      {"%.0f", 1e40, "1.00000000000000003" + zeros(22) + "e+40"},
      {"%f", DOUBLE_MAX, "1.79769313486231571" + zeros(22) + "e+308"},
      {"%f", -DOUBLE_MAX, "-1.79769313486231571" + zeros(22) + "e+308"},
      {"%50f|", 1e40, "     1.00000000000000003" + zeros(22) + "e+40|"},
      // 'e' and 'g' keep their own rules.
      {"%g", 1e40, "1e+40"},
      {"%e", 1e40, "1.000000e+40"},
  });
}

TEST(PrintNumber, InfinitiesAndNans) {
  expect_cases({
      {"%f", INF, "+INF"},
      {"%f", -INF, "-INF"},
      {"%e", -INF, "-INF"},
      {"%g", -INF, "-INF"},
      {"%G", INF, "+INF"},
      {"%f", NAN_VALUE, "+NAN"},
      {"%e", -NAN_VALUE, "-NAN"},
      // The words carry their own sign; '0' pads them with spaces.
      {"%+f", INF, "+INF"},
      {"% f", INF, "+INF"},
      {"%8f|", INF, "    +INF|"},
      {"%08f|", -INF, "    -INF|"},
      {"%-8f|", NAN_VALUE, "+NAN    |"},
      {"%2f|", INF, "+INF|"},
      {"%.2f kg", INF, "+INF kg"},
  });
}

// The sign comes from the value before rounding, so -0.04 keeps its '-' though its digits round to
// zero.
TEST(PrintNumber, NegativeZeroKeepsItsSign) {
  expect_cases({
      {"%f", -0.0, "-0.000000"},
      {"%e", -0.0, "-0.000000e+00"},
      {"%g", -0.0, "-0"},
      {"%.1f", -0.04, "-0.0"},
      {"%.0f", -0.5, "-0"},
      {"%f", -1e-300, "-0.000000"},
      {"%+f", 0.0, "+0.000000"},
  });
}

// Zero padding goes between sign and digits: "-1.250e+01" is 10 bytes, so a width of 12 adds two
// zeros after the '-'. '+' wins over ' ' in either order.
TEST(PrintNumber, FlagsAndWidth) {
  expect_cases({
      {"%08.2f", -1.5, "-0001.50"},
      {"%+08.2f", 1.5, "+0001.50"},
      {"% 08.1f", 2, " 00002.0"},
      {"%012.3e", -12.5, "-001.250e+01"},
      {"%-8.2f|", 1.5, "1.50    |"},
      {"% .1f", 2, " 2.0"},
      {"%+ .1f", 2, "+2.0"},
      {"% +.1f", 2, "+2.0"},
      {"%5.1f", 2.5, "  2.5"},
      {"%2.1f", 12.5, "12.5"},
      // A '0' after '-' is ignored: as if it were not there, so the flags
      // go on after it.
      {"%-010f|", 1, "1.000000  |"},
      {"%-0#8.1f|", 2, "2.0     |"},
      {"%-0+8.1f|", 2, "+2.0    |"},
      {"%-0 8.1f|", 2, " 2.0    |"},
      {"%-0-8.1f|", 2, "2.0     |"},
      {"%+-0#0 8.0f|", 2, "+2.     |"},
      {"%-00f|", 1, "1.000000|"},
      {"%00f", 1, "1.000000"},         // the second '0' is a width of 0
      {"%+g", 0, "+0"},
      {"%lf", 1, "1.000000"},
      {"%hf", 1, "1.000000"},
      {"%Hf", 1, "1.000000"},
      {"%Nf", 1, "1.000000"},
      {"%Ff", 1, "1.000000"},
      {"%-8.2lhNe|", 1, "1.00e+00|"},
  });
}

TEST(PrintNumber, LiteralText) {
  expect_cases({
      {"total: %.1f kg", 12.34, "total: 12.3 kg"},
      {"%.2f in", 1250 / 2.54, "492.13 in"},
      {"%.1f\tkg", 2, "2.0\tkg"},
      {"100%%", 7, "100%"},
      {"%%%f", 1, "%1.000000"},
      {"a%f%%b", 1, "a1.000000%b"},
      {"plain text", 7, "plain text"},
      {"", 7, ""},
      {"\x8a\xb7 %g", 5, "\x8a\xb7 5"},  // Shift-JIS bytes pass through
  });
}

// The first bad '%' ends all parsing, so in "%q %f" the valid "%f" is text too, and the value is
// never printed.
TEST(PrintNumber, InvalidSpecificationsAreCopiedAsText) {
  expect_cases({
      // A '0' ends the flags unless a '-' came before it.
      {"%0-8f", 1, "%0-8f"},
      {"%+0-8f", 1, "%+0-8f"},
      {"%0#8.1f", 1, "%0#8.1f"},
      {"% 0+8f", 1, "% 0+8f"},
      {"%08+f", 1, "%08+f"},
      {"%8-f", 1, "%8-f"},
      {"%8#f", 1, "%8#f"},
      {"%.2.3f", 1, "%.2.3f"},
      {"%.2-f", 1, "%.2-f"},
      {"%l.2f", 1, "%l.2f"},
      {"%l2f", 1, "%l2f"},
      {"%F", 1, "%F"},
      {"%q %f", 1, "%q %f"},
      {"x %5", 1, "x %5"},
      {"x %", 1, "x %"},
      {"%.", 1, "%."},
      {"%-%", 1, "%-%"},
      {"v=%.1f %08+f %f", 1, "v=1.0 %08+f %f"},
      {"ab%zf", 1, "ab%zf"},
  });
}

// Only one double is passed, so a specification that needs another argument must never be acted
// on. "%%" still becomes '%' after the value, until an invalid specification turns the rest into
// plain text.
TEST(PrintNumber, FormatsAskingForOtherArgumentsAreCopiedAsText) {
  expect_cases({
      {"%d", 1, "%d"},
      {"%i", 1, "%i"},
      {"%o", 1, "%o"},
      {"%u", 1, "%u"},
      {"%x", 1, "%x"},
      {"%X", 1, "%X"},
      {"%c", 1, "%c"},
      {"%s", 1, "%s"},
      {"%p", 1, "%p"},
      {"%n", 1, "%n"},
      {"%Lf", 1, "%Lf"},
      {"%*f", 1, "%*f"},
      {"%.*f", 1, "%.*f"},
      {"%5.*f", 1, "%5.*f"},
      // Only the first conversion prints the value.
      {"%f %f", 1, "1.000000 %f"},
      {"%.1f %d kg", 1, "1.0 %d kg"},
      {"%f%s", 1, "1.000000%s"},
      {"%f %% %%", 1, "1.000000 % %"},
      {"%f %q", 1, "1.000000 %q"},
  });
}

// Fills the target with a marker so that writes past the capacity show.
std::string printed_into(std::size_t capacity, const char* format, double value,
                         char* byte_after) {
  // The capacity must stay below 64, since the byte at that index is read back.
  char target[64];
  std::memset(target, '#', sizeof target);
  print_number(target, capacity, format, value);
  *byte_after = target[capacity];
  // The bounded length keeps the read inside the capacity even if the zero byte were missing.
  return std::string(target, strnlen(target, capacity));
}

// The zero byte counts, so a capacity of 5 leaves four bytes of text. Padding is cut like digits:
// "%014f" puts five zeros before "12.000000", and they fill a capacity of 6 alone.
TEST(PrintNumber, OutputIsCutAtTheCapacity) {
  char after = 0;
  EXPECT_EQ(printed_into(5, "%f", 12, &after), "12.0");
  EXPECT_EQ(after, '#');
  EXPECT_EQ(printed_into(1, "%f", 12, &after), "");
  EXPECT_EQ(after, '#');
  EXPECT_EQ(printed_into(6, "%14f", 12, &after), "     ");
  EXPECT_EQ(printed_into(6, "%-14f", 12, &after), "12.00");
  EXPECT_EQ(printed_into(6, "%014f", 12, &after), "00000");
  EXPECT_EQ(printed_into(4, "%%%%%%%%", 0, &after), "%%%");
  EXPECT_EQ(printed_into(4, "%q and more", 0, &after), "%q ");
  EXPECT_EQ(after, '#');

  // With no capacity there is no room even for the zero byte, so the target stays as it was.
  char untouched = 'u';
  print_number(&untouched, 0, "%f", 1);
  EXPECT_EQ(untouched, 'u');
}

// Widths and precisions too large for an int must act as very large ones, not wrap round. With
// "%-3000f" the 8 bytes of the number leave 2039 spaces before the zero byte.
TEST(PrintNumber, WidthBeyondTheLineIsCut) {
  EXPECT_EQ(printed("%3000f", 1), std::string(LINE_CAPACITY - 1, ' '));
  EXPECT_EQ(printed("%-3000f", 1), "1.000000" + std::string(LINE_CAPACITY - 9, ' '));
  EXPECT_EQ(printed("%99999999999999999999f", 1), std::string(LINE_CAPACITY - 1, ' '));
  EXPECT_EQ(printed("%2040f", 1), std::string(2032, ' ') + "1.000000");
  EXPECT_EQ(printed("%.99999999999999999999f", 12.5), "12.5" + zeros(37));
}

}  // namespace
