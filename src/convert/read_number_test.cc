#include "convert/read_number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "convert/fault.h"

namespace {

constexpr long double INF = std::numeric_limits<long double>::infinity();

// The 80 value bits of an extended number, so -0 differs from +0.
std::string bits_of(long double x) {
  unsigned char bytes[sizeof x];
  std::memcpy(bytes, &x, sizeof x);
  char hex[32];
  std::snprintf(hex, sizeof hex, "%02x%02x:%02x%02x%02x%02x%02x%02x%02x%02x", bytes[9], bytes[8],
                bytes[7], bytes[6], bytes[5], bytes[4], bytes[3], bytes[2], bytes[1], bytes[0]);
  return hex;
}

bool within_one_ulp(long double got, long double want) {
  return got == want || got == std::nextafter(want, got);
}

class ReadNumber : public testing::Test {
 protected:
  void SetUp() override { set_fp_environment(); }
};

struct Case {
  const char* text;
  long double value;
};

// Every value here is one the reader must give exactly: digits and a power
// of ten that are both exact in the extended format, so a single rounding.
const Case EXACT_CASES[] = {
    // commas are left out everywhere
    {"1,234.5", 1234.5L},
    {"1,2,3", 123},
    {"-,5", -5},
    {",,,7", 7},
    {"1,e,3", 1000},
    {"1e-,3", 0.001L},
    {"1.2,5", 1.25L},
    // white space: space and tab to carriage return, nothing else
    {"  42", 42},
    {"\t\n\v\f\r 7", 7},
    {"\x81\x40"
     "5",
     0},
    {"\xa0"
     "5",
     0},
    // the mantissa
    {"007", 7},
    {".5", 0.5L},
    {"5.", 5},
    {"5.25", 5.25L},
    {"+8", 8},
    {"-0.5", -0.5L},
    {"12 apples", 12},
    {"12.5.3", 12.5L},
    {"0x1A", 0},
    {"1234.5", 1234.5L},
    {"0.1", 0.1L},
    {"3.14159", 3.14159L},
    {"-273.15", -273.15L},
    // the exponent
    {"1e3", 1000},
    {"1E+3", 1000},
    {"2.5e-3", 0.0025L},
    {"1e", 1},
    {"1e+", 1},
    {"1e-", 1},
    {"1ex", 1},
    {"1e 3", 1},
    {"6.02214076e23", 6.02214076e23L},
    {"1.6e-19", 1.6e-19L},
    {"1e27", 1e27L},
    {"1e-27", 1e-27L},
    // no number: zero, negative after a minus sign
    {"", 0},
    {".", 0},
    {"abc", 0},
    {"e5", 0},
    {"-", -0.0L},
    {"- 5", -0.0L},
    {"-abc", -0.0L},
    {"-.", -0.0L},
    {"-.e5", -0.0L},
    // a mantissa of zeros is zero whatever the exponent
    {"0", 0},
    {"-0", -0.0L},
    {"0e99999", 0},
    {"-0.000e-99999", -0.0L},
    // words, only upper case and only after a sign
    {"-INF", -INF},
    {"+INF", INF},
    {"-INFO", -INF},
    {"-I,N,F", -INF},
    {"-inf", -0.0L},
    {"-Inf", -0.0L},
    {"-IN", -0.0L},
    {"+IN", 0},
    {"-NA", -0.0L},
    {"INF", 0},
    {"NAN", 0},
    {"- INF", -0.0L},
    // 18 significant digits; later ones count as zeros
    {"1234567890123456789", 1234567890123456780.0L},
    {"123456789012345678999.99", 123456789012345678000.0L},
    {"12345678901234567891234", 12345678901234567800000.0L},
    {"0.1234567890123456789", 0.123456789012345678L},
    {"0.0000001234567890123456789", 1.23456789012345678e-7L},
    {"999999999999999999999", 999999999999999999000.0L},
    // beyond the double range: the largest double or zero, sign kept
    {"1e999", DBL_MAX},
    {"-1e999", -DBL_MAX},
    {"1e4933", DBL_MAX},
    {"0.001e4933", DBL_MAX},
    {"5e99999999999999999999", DBL_MAX},
    {"1e309", DBL_MAX},
    {"1.8e308", DBL_MAX},
    {"1e4932", DBL_MAX},
    {"1.18973149535723176e4932", DBL_MAX},
    {"1e-999", 0},
    {"-1e-999", -0.0L},
    {"1000e-4933", 0},
    {"1e-4932", 0},
    {"1e-330", 0},
    {"-1e-330", -0.0L},
    {"3e-324", 0},
    // just below 2^-1074, the smallest double
    {"4.9406564584124654e-324", 0},
};

TEST_F(ReadNumber, GivesTheExactValueForEachCase) {
  for (const Case& c : EXACT_CASES) {
    EXPECT_EQ(bits_of(read_number(c.text)), bits_of(c.value)) << "text '" << c.text << "'";
  }
}

// The checked form is the same reading: the same bits for every case, and
// where read_number ends the program on an overflow, an overflow reported.
TEST_F(ReadNumber, TheCheckedFormReadsTheSameAndReportsAnOverflow) {
  for (const Case& c : EXACT_CASES) {
    NumberRead read = read_number_checked(c.text);
    EXPECT_FALSE(read.overflow) << c.text;
    EXPECT_EQ(bits_of(read.value), bits_of(read_number(c.text))) << "text '" << c.text << "'";
  }
  for (const char* text : {"2e4932", "-9,999e4930", "1" "00000000000000000000e4913"}) {
    EXPECT_TRUE(read_number_checked(text).overflow) << text;
    EXPECT_EXIT(read_number(text), testing::ExitedWithCode(FAULT_EXIT_STATUS), "Overflow") << text;
  }
}

// Where the number lies: the bytes it takes, its digits and point (commas
// among them), and whether an exponent was written.
TEST_F(ReadNumber, TheCheckedFormSaysWhereTheNumberLies) {
  struct Where {
    const char* text;
    std::size_t length, mantissa_start, mantissa_end;
    bool exponent;
  } cases[] = {
      {"  -1,250.5e3 cm", 12, 3, 10, true},
      {"2,54", 4, 0, 4, false},
      {"1e", 2, 0, 1, true},  // a letter without digits counts as 0
      {"+INF x", 4, 0, 0, false},
      {"abc", 0, 0, 0, false},
      {"-", 0, 0, 0, false},
  };
  for (const Where& c : cases) {
    NumberRead read = read_number_checked(c.text);
    EXPECT_EQ(read.length, c.length) << c.text;
    EXPECT_EQ(read.mantissa_start, c.mantissa_start) << c.text;
    EXPECT_EQ(read.mantissa_end, c.mantissa_end) << c.text;
    EXPECT_EQ(read.exponent_written, c.exponent) << c.text;
  }
}

// The numeric lines from which no number is read: a minus sign with no
// digit, point-and-digit or word after it. Each still reads as zero.
TEST_F(ReadNumber, TellsATextThatHoldsNoNumber) {
  struct Case {
    const char* text;
    bool none;
  } cases[] = {
      {"-", true},   {"---", true},  {"- \x8B\x8D\x93\xFB 2\x96\x7B", true},  // "- 牛乳 2本"
      {"  -x", true}, {"-.", true},   {"-,", true}, {"-INX", true}, {"-e5", true},
      {"-0", false}, {"-.5", false}, {"-,5", false}, {"0", false}, {"  12 cm", false},
      {"-INF", false}, {"-NAN", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reads_no_number(c.text), c.none) << c.text;
    if (c.none) {
      EXPECT_EQ(read_number(c.text), 0.0L) << c.text;
    }
  }
}

TEST_F(ReadNumber, NanCarriesItsSign) {
  for (const char* text : {"+NAN", "-NAN", "+NANA", "-N,AN"}) {
    long double value = read_number(text);
    EXPECT_TRUE(std::isnan(value)) << text;
    EXPECT_EQ(std::signbit(value), text[0] == '-') << text;
  }
}

TEST_F(ReadNumber, SmallValuesKeepTheirExtendedPrecision) {
  // Above 2^-1074 a value is not rounded to a double, even where a double
  // would be subnormal.
  long double just_above = read_number("4.9406564584124655e-324");
  EXPECT_GE(just_above, std::numeric_limits<double>::denorm_min());
  long double tiny = read_number("1.2345e-320");
  EXPECT_TRUE(within_one_ulp(tiny, 1.2345e-320L));
  EXPECT_NE(tiny, static_cast<long double>(static_cast<double>(tiny)));
  long double below_max = read_number("1.7976931348623157e308");
  EXPECT_LT(below_max, static_cast<long double>(DBL_MAX));
  EXPECT_TRUE(within_one_ulp(below_max, 1.7976931348623157e308L));
}

TEST_F(ReadNumber, TextsOfAnyLengthReadTheSame) {
  EXPECT_EQ(read_number((std::string(3000, ' ') + "1,234.5 kg").c_str()), 1234.5L);
  EXPECT_EQ(read_number(("1" + std::string(5000, ',') + "5").c_str()), 15);
  // 500 zeros after the point, then placed back by the exponent
  EXPECT_EQ(read_number(("0." + std::string(500, '0') + "25e502").c_str()), 25);
  // 400 digits: only the first 18 count, the rest are zeros in their places
  std::string long_integer = "123456789012345678" + std::string(382, '9');
  EXPECT_EQ(read_number(long_integer.c_str()), DBL_MAX);
  std::string long_fraction = "0." + std::string(300, '3');
  EXPECT_EQ(read_number(long_fraction.c_str()), 0.333333333333333333L);
  std::string many_groups;
  for (int i = 0; i < 100; ++i) many_groups += "000,";
  EXPECT_EQ(read_number(("-7," + many_groups + "e-300").c_str()), -7.0L);
}

TEST_F(ReadNumber, PowersOfTenAreCorrectlyRounded) {
  // 1 * 10^k is the power itself, so this checks every power the reader
  // uses for values in the double range against the C library's reading.
  for (int k = 0; k <= 308; ++k) {
    std::string text = "1e" + std::to_string(k);
    EXPECT_EQ(bits_of(read_number(text.c_str())), bits_of(std::strtold(text.c_str(), nullptr)))
        << text;
  }
}

TEST_F(ReadNumber, RandomNumbersAreWithinTheLastBit) {
  // Against the C library's correctly rounded reading: the same value, or its
  // neighbour in the last bit; the same value when the power of ten is exact.
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 20000; ++i) {
    int length = 1 + static_cast<int>(random() % SIGNIFICANT_DIGITS);
    std::string digits = std::to_string(1 + random() % 9);
    while (static_cast<int>(digits.size()) < length) digits += static_cast<char>('0' + random() % 10);
    int point = static_cast<int>(random() % (length + 1));
    int exponent = static_cast<int>(random() % 580) - 300;  // stays in the double range
    std::string text = digits.substr(0, point) + "." + digits.substr(point) + "e" +
                       std::to_string(exponent);
    long double want = std::strtold(text.c_str(), nullptr);
    long double got = read_number(text.c_str());
    int power = exponent - (length - point);
    if (power >= -27 && power <= 27) {
      ASSERT_EQ(bits_of(got), bits_of(want)) << text;
    } else {
      ASSERT_TRUE(within_one_ulp(got, want)) << text << " got " << bits_of(got);
    }
  }
}

}  // namespace
