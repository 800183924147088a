/*
 * Checks how a rule's text splits into operation and format, and what the operation does to a
 * value. A table drives the ordinary cases through apply_rule and rule_format; later tests take
 * edge values, repeated use, the length limit and arithmetic faults. The format tests share the
 * global format_buffer, so each fills it before reading it. Faulting calls run in a child process,
 * because the fault ends the program with exit code 3.
 */
#include "rules/rule_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

struct RuleCase {
  const char* rule;
  double value;
  double expected;
  // Text expected in format_buffer; "%f" where the rule has no format field.
  const char* format;
};

// Factors and results that are exact in binary, so any correct reader and
// any correct rounding give exactly these values.
const RuleCase RULES[] = {
    {"*1000\t%.0f", 1.5, 1500, "%.0f"},
    {"/2.5\t%.2f cm", 1250, 500, "%.2f cm"},
    {"*2", 21, 42, "%f"},
    {"*2\t", 21, 42, "%f"},
    {"x\t%.3f", 21, 21, "%.3f"},
    {"\t%.3f", 21, 21, "%f"},  // '%.3f' is the operation field
    {"\t\t*3\t\t%g", 7, 21, "%g"},
    {"*2\t%.1f\tkg", 1.25, 2.5, "%.1f\tkg"},
    {"", 21, 21, "%f"},
    {"\t\t\t", 21, 21, "%f"},
    {"km", 21, 21, "%f"},
    {"*1,000\t%g", 3, 3000, "%g"},
    {"*1,2,5", 2, 250, "%f"},
    {"*2 kg per unit\t%g", 4, 8, "%g"},
    {"*0.5x\t%g", 4, 2, "%g"},
    {"/4", 10, 2.5, "%f"},
    {"/-8\t%e", 2, -0.25, "%e"},
    {"*  12", 2, 24, "%f"},  // the reader passes over the spaces
    {"*\t%g", 5, 0, "%g"},    // no number: the factor reads as zero
    {"*abc", 5, 0, "%f"},
    {" *2\t%g", 5, 5, "%g"},  // the operator must be the first byte
    {"+2\t%g", 5, 5, "%g"},
    {"-2\t%g", 5, 5, "%g"},
    {"*2\t  %f  ", 1, 2, "  %f  "},  // only tabs are skipped
    {"*1e3\t%g", 2, 2000, "%g"},
};

TEST(RuleFields, OperationAndFormatOfEachRule) {
  for (const RuleCase& c : RULES) {
    // For "\t\t*3\t\t%g" and 7, the leading tabs are skipped, 7 × 3 gives 21, and the next run of
    // tabs is skipped to reach "%g".
    EXPECT_EQ(apply_rule(c.rule, c.value), c.expected) << "rule \"" << c.rule << "\"";
    rule_format(format_buffer, c.rule);
    EXPECT_STREQ(format_buffer, c.format) << "rule \"" << c.rule << "\"";
  }
}

TEST(RuleFields, UnchangedValuesPassThroughAsTheyCame) {
  const double INF = std::numeric_limits<double>::infinity();
  // -0.0 compares equal to 0.0, so only the sign bit shows a lost sign.
  EXPECT_TRUE(std::signbit(apply_rule("km\t%f", -0.0)));
  EXPECT_EQ(apply_rule("x", -INF), -INF);
  // NaN is unequal even to itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(apply_rule("", std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(apply_rule("\t", 0.1), 0.1);
}

TEST(RuleFields, RuleTextIsOnlyRead) {
  const char rule[] = "\t*1,000\t%.1f kg";
  std::string before = rule;
  // The second round would fail if the first had changed the rule, say by ending a field with a
  // zero byte.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(apply_rule(rule, 2), 2000);
    rule_format(format_buffer, rule);
    EXPECT_STREQ(format_buffer, "%.1f kg");
  }
  EXPECT_EQ(before, rule);
}

TEST(RuleFields, FormatBufferIsFilledAnewEachTime) {
  rule_format(format_buffer, "*2\t%.3f and a long tail of literal text");
  // The shorter format needs its own zero byte, or the earlier tail would still show.
  rule_format(format_buffer, "*2");
  EXPECT_STREQ(format_buffer, "%f");
  rule_format(format_buffer, "*2\t%g");
  EXPECT_STREQ(format_buffer, "%g");
}

TEST(RuleFields, FormatFieldIsCutToEightyBytes) {
  // 2 + 78 bytes and the zero byte fill the 81-byte buffer exactly.
  std::string exactly_80 = "%f" + std::string(78, 'x');
  rule_format(format_buffer, ("*2\t" + exactly_80).c_str());
  EXPECT_EQ(std::string(format_buffer), exactly_80);

  std::string long_format = "%.2f" + std::string(500, 'y');
  rule_format(format_buffer, ("/3\t" + long_format).c_str());
  EXPECT_EQ(std::strlen(format_buffer), FORMAT_BUFFER_SIZE - 1);
  EXPECT_EQ(std::string(format_buffer), long_format.substr(0, 80));
}

TEST(RuleFieldsDeathTest, DivisionByZeroEndsTheRun) {
  EXPECT_EXIT(apply_rule("/0\t%f", 5), testing::ExitedWithCode(3),
              "Floating point error: Divide by 0\\.");
  // With no number the factor reads as zero.
  EXPECT_EXIT(apply_rule("/", 5), testing::ExitedWithCode(3), "Divide by 0");
  // 0 / 0 is reported as a domain error, not as a division by zero.
  EXPECT_EXIT(apply_rule("\t/0,0", 0), testing::ExitedWithCode(3), "Domain");
}

TEST(RuleFieldsDeathTest, ResultBeyondTheDoubleRangeEndsTheRun) {
  // The product, 1e310, exceeds the largest double (about 1.8e308), though both operands fit.
  EXPECT_EXIT(apply_rule("*1e300", 1e10), testing::ExitedWithCode(3),
              "Floating point error: Overflow\\.");
}

}  // namespace
