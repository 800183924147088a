// A rule taken apart once converts every line as the rule read anew for
// each line does: read_number, apply_rule, rule_format, print_number.
#include "convert/prepared_rule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "convert/fault.h"
#include "convert/print_number.h"
#include "convert/read_number.h"
#include "host/line_limits.h"
#include "rules/rule_fields.h"

namespace {

// Finite values of a moderate size, which no rule below faults on.
const char* const LINES[] = {
    "120",   "  45.5", "1,250", "2,500.75 cm", "-3",         "-",          "-0",
    "0x1A",  "1e22",   "1e-320", "65,535.875", "0.005",      "1,2,3,,4.5", "99999999999999999999",
};
// Infinities, NaNs and values clamped to the largest double.
const char* const SPECIAL_LINES[] = {"-INF", "+INF", "-NAN", "1.8e308", "1e400 m"};

const std::string RULES[] = {
    "*2.54\t%.2f cm", "*2", "\t\t*3\t\t%g", "*2\t  %f  ",
    "*0\t%g", "*-0\t%e", "*1,000\t%g", "* 1 , 000 kg\t%g", "*12abc\t%e", "/4 garbage", "*", "*abc",
    "/-INF\t%f", "*+IN\t%g",
    "*1\t%% %f %%", "*1\t%%%", "*1\t%", "*1\t%5 %f", "*1\t%d",
    "*1\t%Lf", "*1\t%*f", "*1\tno conversion", "*1\t%f %g", "*1\t%.1f %d kg", "*1\t%f\tkg",
    "*1\t%-+ #012.4e|", "*1\t%-3000.1f", "*1\t%2100f", "*1\t%.45g", "*1e20\t%f", "*1e39\t%.3f",
    "*1\t" + std::string(78, 'x') + "%f", "*1\t" + std::string(77, 'x') + "%.2f",
    "*1\t%.2f" + std::string(200, 'y'), "*1\t" + std::string(90, '%'),
};
// Rules that fault on no value at all.
const std::string RULES_FOR_EVERY_VALUE[] = {
    "/2.54\t%.2f in", "/1.609344\t%.3f mi", "=\t%.2f", "/2", "x", "", "*1e-5\ttotal: %10.3f kg",
    "*+NAN\t%g", "*2.5e-300\t%e",
};

// What the pass made of a line when it read the rule anew for each one.
std::string per_line(const char* rule, const char* text) {
  static char line[LINE_BUFFER_SIZE];
  std::strcpy(line, text);
  double value = static_cast<double>(read_number(line));
  value = apply_rule(rule, value);
  rule_format(format_buffer, rule);
  print_number(line, sizeof line, format_buffer, value);
  return line;
}

class PreparedRuleTest : public testing::Test {
 protected:
  void SetUp() override { set_fp_environment(); }
};

void expect_lines_as_read_anew(const std::string& rule, const std::vector<const char*>& lines) {
  PreparedRule prepared;
  prepare_rule(rule.c_str(), &prepared);
  // One preparation serves every line, as in a pass.
  for (const char* text : lines) {
    std::string want = per_line(rule.c_str(), text);
    char line[LINE_BUFFER_SIZE];
    std::strcpy(line, text);
    std::size_t length = convert_line(&prepared, line, sizeof line);
    EXPECT_EQ(std::string(line), want) << "rule \"" << rule << "\", line \"" << text << "\"";
    EXPECT_EQ(length, want.size()) << "rule \"" << rule << "\", line \"" << text << "\"";
  }
}

TEST_F(PreparedRuleTest, ConvertsEveryLineAsTheRuleReadAnew) {
  std::vector<const char*> lines(std::begin(LINES), std::end(LINES));
  for (const std::string& rule : RULES) expect_lines_as_read_anew(rule, lines);
  lines.insert(lines.end(), std::begin(SPECIAL_LINES), std::end(SPECIAL_LINES));
  for (const std::string& rule : RULES_FOR_EVERY_VALUE) expect_lines_as_read_anew(rule, lines);
}

struct FaultCase {
  const char* rule;
  const char* before;  // a line the rule converts first without a fault, or null
  const char* line;
  const char* word;
};

// The line's number is read before the factor, so a line that overflows
// faults as Overflow whatever the rule.
const FaultCase FAULTS[] = {
    {"/0\t%f", "-INF", "5", "Divide by 0"},
    {"/", "+NAN", "5", "Divide by 0"},
    {"/0,0", "-INF", "0", "Domain"},
    {"/0", nullptr, "-0", "Domain"},
    {"*0", "12", "-INF", "Domain"},
    {"/+INF", "12", "+INF", "Domain"},
    {"*+INF\t%g", "12", "0x1A", "Domain"},
    {"*1e300\t%g", "12", "1e10", "Overflow"},
    {"/1e-300", "12", "1e300", "Overflow"},
    {"*9e4932", nullptr, "5", "Overflow"},  // the factor itself is beyond the extended range
    {"/0", "+INF", "9e4932", "Overflow"},
};

TEST_F(PreparedRuleTest, FaultsOnTheSameLineWithTheSameWord) {
  for (const FaultCase& c : FAULTS) {
    std::string message = std::string("^") + FAULT_LINE_PREFIX + c.word + "\\.\r\n";
    EXPECT_EXIT(per_line(c.rule, c.line), testing::ExitedWithCode(FAULT_EXIT_STATUS), message)
        << c.rule;

    // Taking the rule apart faults on nothing; the line does.
    PreparedRule prepared;
    prepare_rule(c.rule, &prepared);
    char line[LINE_BUFFER_SIZE];
    if (c.before) {
      std::strcpy(line, c.before);
      convert_line(&prepared, line, sizeof line);
      EXPECT_EQ(std::string(line), per_line(c.rule, c.before)) << c.rule;
    }
    std::strcpy(line, c.line);
    EXPECT_EXIT(convert_line(&prepared, line, sizeof line),
                testing::ExitedWithCode(FAULT_EXIT_STATUS), message)
        << c.rule;
  }
}

}  // namespace
