// The digit engine against the C library's exact conversions, with formats
// built here: "%.*e" for significant digits, "%.*f" for fixed digits.
#include "convert/decimal_digits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

constexpr int VALUES = 60000;

// "digits×10^exponent" with trailing zeros left off; "0" for zero.
std::string described(const DecimalDigits& d) {
  if (d.count == 0) return "0";
  return std::string(d.digits, d.count) + "e" + std::to_string(d.exponent);
}

// The same description of a library text: digits with an optional point,
// then an optional "e±XX".
std::string described(const char* text) {
  std::string digits;
  int point_position = -1;
  const char* p = text;
  for (; *p != '\0' && *p != 'e'; ++p) {
    if (*p == '.') {
      point_position = static_cast<int>(digits.size());
    } else {
      digits += *p;
    }
  }
  int written_exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  if (point_position < 0) point_position = static_cast<int>(digits.size());
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  int exponent = point_position - 1 - static_cast<int>(first) + written_exponent;
  digits = digits.substr(first);
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits + "e" + std::to_string(exponent);
}

double random_value(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  switch (rng() % 5) {
    case 0: {
      double v;
      do {
        std::uint64_t bits = rng() >> 1;
        std::memcpy(&v, &bits, sizeof v);
      } while (!std::isfinite(v));
      return v;
    }
    case 1:
      return unit(rng) * std::pow(10.0, static_cast<int>(rng() % 50) - 25);
    case 2:  // short decimals and exact ties
      return static_cast<double>(rng() % 20000000) / std::pow(10.0, rng() % 9);
    case 3:
      return static_cast<double>(rng() % 1000000) / (1 << (rng() % 12));
    default:  // whole numbers up to and past 2^64
      return std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 30));
  }
}

TEST(DecimalDigits, SignificantDigitsAreCorrectlyRounded) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < VALUES; ++i) {
    double value = random_value(rng);
    for (int significant = 1; significant <= SIGNIFICANT_DIGITS; ++significant) {
      DecimalDigits ours;
      digits_significant(value, significant, &ours);
      char theirs[64];
      std::snprintf(theirs, sizeof theirs, "%.*e", significant - 1, value);
      ASSERT_EQ(described(ours), described(theirs))
          << std::hexfloat << value << " to " << significant << " digits";
    }
  }
}

TEST(DecimalDigits, FixedDigitsStopAtEighteenSignificant) {
  std::mt19937_64 rng(11);
  char theirs[512];
  for (int i = 0; i < VALUES; ++i) {
    double value = random_value(rng);
    for (int fraction = 0; fraction <= 40; ++fraction) {
      DecimalDigits ours;
      digits_fixed(value, fraction, &ours);
      std::snprintf(theirs, sizeof theirs, "%.*f", fraction, value);
      std::string fixed = described(theirs);
      // Digit positions of the fixed result, trailing zeros included.
      std::size_t first = std::strcspn(theirs, "123456789");
      std::size_t positions = theirs[first] == '\0' ? 0 : std::strlen(theirs + first);
      if (std::strchr(theirs + first, '.') != nullptr) --positions;
      if (positions > SIGNIFICANT_DIGITS) {
        std::snprintf(theirs, sizeof theirs, "%.17e", value);
        fixed = described(theirs);
      }
      ASSERT_EQ(described(ours), fixed) << std::hexfloat << value << " to " << fraction
                                        << " fraction digits";
    }
  }
}

// The fixed text written straight from the scaled integer, point or none,
// is the library's "%.*f" (or "%#.*f") of the magnitude wherever the
// integer route takes the value, and nothing is written past it.
TEST(DecimalDigits, FixedTextFromTheScaledIntegerIsTheLibrarys) {
  std::mt19937_64 rng(13);
  char theirs[512];
  char ours[32];
  auto write = [&](std::uint64_t scaled, int fraction, bool point) {
    std::memset(ours, '#', sizeof ours);
    int length = write_fixed(ours, scaled, fraction, point);
    EXPECT_EQ(ours[length], '#') << "a byte written past the text";
    return std::string(ours, static_cast<std::size_t>(length));
  };
  int taken = 0;
  for (int i = 0; i < VALUES; ++i) {
    double value = random_value(rng);
    for (int fraction = 0; fraction <= 19; ++fraction) {
      std::uint64_t scaled;
      if (!fixed_scaled(value, fraction, &scaled)) continue;
      ++taken;
      bool point = fraction > 0 || i % 2 == 0;
      std::snprintf(theirs, sizeof theirs, point ? "%#.*f" : "%.*f", fraction, std::fabs(value));
      ASSERT_EQ(write(scaled, fraction, point), theirs) << std::hexfloat << value << " to " << fraction;
    }
  }
  EXPECT_GT(taken, VALUES * 5) << "the integer route took too few values to tell";
  // Zeros in front of the fraction, and every fraction digit a zero.
  const struct {
    std::uint64_t scaled;
    int fraction;
    const char* text;
  } CASES[] = {{0, 0, "0"}, {0, 3, "0.000"}, {5, 2, "0.05"}, {1, 19, "0.0000000000000000001"},
               {999999999999999999ULL, 19, "0.0999999999999999999"}, {100, 2, "1.00"}};
  for (const auto& c : CASES) EXPECT_EQ(write(c.scaled, c.fraction, c.fraction > 0), c.text);
}

TEST(DecimalDigits, SignOfZeroIsKept) {
  DecimalDigits d;
  digits_fixed(-0.0, 3, &d);
  EXPECT_TRUE(d.negative);
  EXPECT_EQ(described(d), "0");
  digits_fixed(-0.0004, 3, &d);
  EXPECT_TRUE(d.negative);
  EXPECT_EQ(described(d), "0");
  digits_significant(-0.0, 5, &d);
  EXPECT_TRUE(d.negative);
  EXPECT_EQ(d.exponent, 0);
}

}  // namespace
