// The arithmetic that does not fault; the faults are in fault_test.cc.
#include "convert/extended_arith.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "convert/fault.h"
#include "convert/read_number.h"

namespace {

// Checks multiply_extended and divide_extended on operands that must give a result and no fault.
// Factors given as text go through read_number and reach the operation as long doubles, so digits
// beyond a double's precision still count. The fixture sets the floating-point environment before
// each test. Nothing here forks, so an unexpected fault would end the whole test program through
// report_fault and not just fail one check.
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr long double INF_X = std::numeric_limits<long double>::infinity();
constexpr long double NAN_X = std::numeric_limits<long double>::quiet_NaN();

// 0.0 and -0.0 compare equal as doubles, but their bit patterns differ, so comparing these
// integers also checks the sign of a zero.
std::uint64_t bits_of(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

class ExtendedArith : public testing::Test {
 protected:
  void SetUp() override { set_fp_environment(); }
};

TEST_F(ExtendedArith, UsesTheFactorUnroundedAndRoundsOnce) {
  // 1 + 1.1e-16 rounds to 1 as a double, so only the extended factor moves
  // the result off 3 by one unit.
  long double factor = read_number("1.00000000000000011");
  // The excess of 1.1e-16 is just under half the 2.2e-16 step between 1 and the next double, so a
  // factor cut to a double would be exactly 1 and both checks below would give 3.
  ASSERT_EQ(static_cast<double>(factor), 1.0);
  // Doubles between 2 and 4 lie 4.4e-16 apart. The product is about 3 + 3.3e-16, past the halfway
  // point of 2.2e-16, so it rounds up one step; the quotient, about 3 - 3.3e-16, rounds down one.
  EXPECT_EQ(multiply_extended(3, factor), std::nextafter(3.0, 4.0));
  EXPECT_EQ(divide_extended(3, factor), std::nextafter(3.0, 2.0));
  EXPECT_EQ(multiply_extended(1250, read_number("1,000")), 1250000.0);
  EXPECT_EQ(divide_extended(1250, read_number("2.54")), static_cast<double>(1250 / 2.54L));
}

// `result` is already computed when the table is built, so the loop over the cases only compares.
struct Case {
  const char* name;
  double result;
  double expected;
};

// Underflow, subnormal operands, infinities and NaNs: none of them faults.
TEST_F(ExtendedArith, PassesTheNonFaultingCasesThrough) {
  const double denorm_min = std::numeric_limits<double>::denorm_min();
  // Two entries turn on rounding: denorm_min / 2 lies halfway between 0 and denorm_min and goes to
  // the even neighbour, 0, while an excess of 1e-17 on DBL_MAX is less than half a step and falls
  // back to DBL_MAX.
  const Case cases[] = {
      {"1e-300 * 1e-300", multiply_extended(1e-300, read_number("1e-300")), 0.0},
      {"-1e-300 * 1e-300", multiply_extended(-1e-300, read_number("1e-300")), -0.0},
      {"1e-300 / 1e300", divide_extended(1e-300, read_number("1e300")), 0.0},
      {"denorm_min * 2", multiply_extended(denorm_min, read_number("2")), 2 * denorm_min},
      {"denorm_min / 2", divide_extended(denorm_min, read_number("2")), 0.0},
      {"3 * denorm_min", multiply_extended(3, denorm_min), 3 * denorm_min},
      {"denorm_min / denorm_min", divide_extended(denorm_min, denorm_min), 1.0},
      {"DBL_MIN / 4", divide_extended(DBL_MIN, read_number("4")), DBL_MIN / 4},
      {"DBL_MAX * 1", multiply_extended(DBL_MAX, read_number("1")), DBL_MAX},
      {"DBL_MAX * (1 + 1e-17)", multiply_extended(DBL_MAX, read_number("1.00000000000000001")),
       DBL_MAX},
      {"-INF * 2", multiply_extended(-INF, read_number("2")), -INF},
      {"INF * -INF", multiply_extended(INF, read_number("-INF")), -INF},
      {"-INF / 0.5", divide_extended(-INF, read_number("0.5")), -INF},
      {"5 / INF", divide_extended(5, read_number("+INF")), 0.0},
      {"-5 / INF", divide_extended(-5, read_number("+INF")), -0.0},
      {"0 * 7", multiply_extended(0, read_number("7")), 0.0},
      {"0 / -7", divide_extended(0, read_number("-7")), -0.0},
      // An infinity divided by zero stays an infinity, the signs multiplied.
      {"INF / 0", divide_extended(INF, read_number("0")), INF},
      {"INF / -0", divide_extended(INF, read_number("-0")), -INF},
      {"-INF / -0", divide_extended(-INF, read_number("-")), INF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bits_of(c.result), bits_of(c.expected)) << c.name << " gave " << c.result;
  }
  // A factor below the double range still counts in full.
  EXPECT_NEAR(multiply_extended(1e300, read_number("1.5e-320")), 1.5e-20, 1e-34);
}

// A quiet NaN passes through as a NaN whatever the other operand.
TEST_F(ExtendedArith, NanPassesThroughAsNan) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(multiply_extended(nan, 0.0L)));
  EXPECT_TRUE(std::isnan(multiply_extended(nan, INF_X)));
  EXPECT_TRUE(std::isnan(multiply_extended(0, NAN_X)));
  EXPECT_TRUE(std::isnan(multiply_extended(INF, read_number("-NAN"))));
  // A NaN value is not finite, so the zero-divide check in divide_extended passes it by even
  // though the factor is 0.
  EXPECT_TRUE(std::isnan(divide_extended(nan, 0.0L)));
  EXPECT_TRUE(std::isnan(divide_extended(0, NAN_X)));
  EXPECT_TRUE(std::isnan(divide_extended(5, read_number("+NAN"))));
  EXPECT_TRUE(std::isnan(divide_extended(nan, INF_X)));
}

}  // namespace
