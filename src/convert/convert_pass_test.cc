// The conversion pass end to end: the real vizuzi under the real muro-host.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/editor_session.h"

namespace {

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\n";
  return text;
}

// The lines the pass visited: the cursor requests between the pick-list and
// the closing cursor request that puts it back.
std::vector<int> visited_lines(const std::vector<std::string>& trace) {
  std::vector<int> lines;
  bool in_pass = false;
  for (std::size_t i = 0; i + 4 < trace.size(); ++i) {
    if (trace[i].rfind("host_menu", 0) == 0) in_pass = true;
    else if (in_pass && trace[i].rfind("host_set_cursor ", 0) == 0)
      lines.push_back(std::stoi(trace[i].substr(16)));
  }
  return lines;
}

// vizuzi's own lines on standard error: all but the one line that
// muro-host adds to say how the run ended.
std::string program_lines(const std::string& err) {
  std::size_t last = err.rfind('\n', err.size() - 2);
  EXPECT_EQ(err.compare(last + 1, 10, "muro-host:"), 0) << err;
  return err.substr(0, last + 1);
}

std::vector<int> range(int first, int last) {
  std::vector<int> lines;
  for (int i = first; i <= last; ++i) lines.push_back(i);
  return lines;
}

TEST(ConversionPass, RangeComesFromTheBlockOrTheWholeText) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<int> visited;
  } cases[] = {
      {"no block: every line", {}, range(1, 12)},
      {"a block, both ends included", {"--block", "5:10"}, range(5, 10)},
      {"a block marked upwards", {"--block", "10:5"}, range(5, 10)},
      {"a block ending at a cursor above its start",
       {"--block", "10:12", "--block-follows-cursor", "--cursor", "5"}, range(5, 10)},
      {"a block of one line", {"--block", "7:7"}, range(7, 7)},
  };
  for (const Case& c : cases) {
    EditorSession s;
    s.set_rules("double\t*2\t%g\n");
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--pick", "1"});
    RunResult r = s.run(numbered_lines(12), options);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(visited_lines(s.trace), c.visited) << c.name;

    std::string expected;
    for (int i = 1; i <= 12; ++i) {
      bool in_range = i >= c.visited.front() && i <= c.visited.back();
      expected += std::to_string(in_range ? 2 * i : i) + "\n";
    }
    EXPECT_EQ(s.text, expected) << c.name;
  }
}

TEST(ConversionPass, EachLineIsVisitedInOrderAndOnlyNumericLinesAreWrittenBack) {
  EditorSession s;
  s.set_rules("double\t*2\n");
  RunResult r = s.run("7\n\nabc\n   \n8\n", {"--pick", "1", "--cursor", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> expected = opening_requests();
  expected.push_back("host_menu 1 1 20");
  expected.push_back("host_state");
  for (int line = 1; line <= 5; ++line) {
    expected.push_back("host_set_cursor " + std::to_string(line) + " 1 0");
    expected.push_back("host_get_line " + std::to_string(line));
    if (line == 1 || line == 5) expected.push_back("host_put_line " + std::to_string(line));
  }
  for (const std::string& request : closing_requests(3)) expected.push_back(request);
  EXPECT_EQ(s.trace, expected);
  EXPECT_EQ(s.text, "14.000000\n\nabc\n   \n16.000000\n");
}

TEST(ConversionPass, WhichLinesAreNumericAndWhatTheyBecomeUnderTimesTwo) {
  struct Case {
    std::string line, after;
  } cases[] = {
      {"-", "-0.000000"},
      {"- item", "-0.000000"},
      {"1. Introduction", "2.000000"},
      {"1,25", "250.000000"},
      {"  -0.5", "-1.000000"},
      {"0x1A", "0.000000"},
      {"12 kg", "24.000000"},
      {"1,234,567.5 yen", "2469135.000000"},
      {".5", ".5"},
      {"+3", "+3"},
      {"\t12", "\t12"},
      {"\x82\x50\x82\x51", "\x82\x50\x82\x51"},  // full-width digits
      {"\x81\x40" "12", "\x81\x40" "12"},         // a full-width space first
      {"\x8c\x76 12", "\x8c\x76 12"},              // a Japanese word first
  };
  std::string text, expected;
  for (const Case& c : cases) {
    text += c.line + "\r\n";
    expected += c.after + "\r\n";
  }
  EditorSession s;
  s.set_rules("double\t*2\n");
  RunResult r = s.run(text, {"--pick", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.text, expected);
}

TEST(ConversionPass, RuleWithoutOperationReprintsEveryNumericLine) {
  EditorSession s;
  s.set_rules("reformat\t=\t%.1f kg\nplain\n");
  RunResult r = s.run("12\nweight\n 3.25\n", {"--pick", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.text, "12.0 kg\nweight\n3.2 kg\n");
  r = s.run("12\n", {"--pick", "2"});  // a line without a tab is its own rule
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.text, "12.000000\n");
}

TEST(ConversionPass, FaultStopsThePassOnItsLine) {
  const std::string text = "1\nnote\n2\n1e10\n3\n";
  EditorSession s;
  s.set_rules("huge\t*1e300\t%g\n");

  // File mode: the file stays as it was.
  RunResult r = s.run(text, {"--pick", "1", "--block", "1:5"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(program_lines(r.err), "Floating point error: Overflow.\r\nAbnormal program termination\r\n");
  EXPECT_EQ(s.text, text);
  // The cursor stays on the faulting line: no restore, no closing commands.
  ASSERT_GE(s.trace.size(), 2u);
  EXPECT_EQ(s.trace[s.trace.size() - 2], "host_set_cursor 4 1 0");
  EXPECT_EQ(s.trace.back(), "host_get_line 4");

  // Filter mode shows the editor's text as the fault left it.
  RunResult f = run_program({bin_dir() + "/muro-host", "--program", s.program, "--pick", "1", "-"}, text);
  EXPECT_EQ(f.status, 3);
  EXPECT_EQ(f.out, "1e+300\nnote\n2e+300\n1e10\n3\n");
}

// The rule is taken apart before the pass; a fault of its factor still
// comes on the first numeric line, after the lines before it were visited.
TEST(ConversionPass, FaultOfTheRuleComesOnTheFirstNumericLine) {
  struct Case {
    const char* rule;
    const char* first_numeric;
    const char* message;
  } cases[] = {
      {"/0", "5", "Floating point error: Divide by 0.\r\nAbnormal program termination\r\n"},
      {"/0", "-0", "Floating point error: Domain.\r\nAbnormal program termination\r\n"},
      {"*9e4932", "5", "Floating point error: Overflow.\r\nAbnormal program termination\r\n"},
  };
  for (const Case& c : cases) {
    EditorSession s;
    s.set_rules(std::string("broken\t") + c.rule + "\n");
    std::string text = std::string("title\n") + c.first_numeric + "\n7\n";
    RunResult f = run_program({bin_dir() + "/muro-host", "--program", s.program, "--pick", "1", "-"}, text);
    EXPECT_EQ(f.status, 3) << c.rule;
    EXPECT_EQ(program_lines(f.err), c.message) << c.rule;
    EXPECT_EQ(f.out, text) << c.rule;

    RunResult r = s.run(text, {"--pick", "1"});
    EXPECT_EQ(r.status, 3) << c.rule;
    std::vector<std::string> pass_end(s.trace.end() - std::min<std::size_t>(s.trace.size(), 4),
                                      s.trace.end());
    EXPECT_EQ(pass_end, (std::vector<std::string>{"host_set_cursor 1 1 0", "host_get_line 1",
                                                   "host_set_cursor 2 1 0", "host_get_line 2"}))
        << c.rule;
  }
}

TEST(ConversionPass, LongLinesAndWideFormatsStayInsideTheBuffers) {
  std::string long_number = '1' + std::string(2046, ',');        // 2047 bytes: reads 1
  std::string many_commas = '2' + std::string(600, ',') + "5 m";  // far beyond 255 bytes: reads 25
  std::string full_line(2047, '7');                                // 2047 digits
  EditorSession s;
  s.set_rules("wide\t*1\t%-3000.1f\nplain\t*1\t%g\n");

  RunResult r = s.run(long_number + "\n" + many_commas + "\n", {"--pick", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.text, "1\n25\n");

  r = s.run(full_line + "\n", {"--pick", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.text, "1.79769e+308\n");  // beyond the double range: the largest double

  // A width wider than a line is cut at the 2047 bytes a line holds.
  r = s.run("4\n", {"--pick", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.text, "4.0" + std::string(2044, ' ') + "\n");
}

}  // namespace
