/*
 * Checks a text's lines before and after rewriting, and the count of changed lines, over a table
 * of cases. Each case is loaded from its bytes, rewritten by its puts and compared with what it
 * expects.
 */
#include "muro-host/output/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* name;
  std::string bytes;
  // Applied in order, so the later text for a line wins: {1, "70"} then {1, "71"} leaves 71.
  std::vector<std::pair<long, std::string>> puts;  // line (from 1), new text
  std::vector<std::string> before, after;
  std::size_t changed;
};

TEST(TextLines, BeforeAndAfterWithTheirEndings) {
  const Case cases[] = {
      {"nothing rewritten", "a\r\nb\nc", {}, {"a\r\n", "b\n", "c"}, {"a\r\n", "b\n", "c"}, 0},
      {"longer and shorter lines, every ending",
       "12\r\n3\nx\n4",
       {{1, "24.000000"}, {2, ""}, {4, "8"}},
       {"12\r\n", "3\n", "x\n", "4"},
       {"24.000000\r\n", "\n", "x\n", "8"},
       3},
      {"lines ended by CRs", "1\r2\r3\r", {{2, "20"}}, {"1\r", "2\r", "3\r"}, {"1\r", "20\r", "3\r"}, 1},
      {"rewritten and given its text back", "5\n6\n", {{1, "10"}, {1, "5"}, {2, "12"}},
       {"5\n", "6\n"}, {"5\n", "12\n"}, 1},
      {"rewritten twice, CR LF endings", "7\r\n8\r\n9", {{1, "70"}, {1, "71"}, {2, "8"}, {3, "90"}},
       {"7\r\n", "8\r\n", "9"}, {"71\r\n", "8\r\n", "90"}, 2},
      {"an empty line rewritten", "\n\n", {{2, "0"}}, {"\n", "\n"}, {"\n", "0\n"}, 1},
      {"an empty text", "", {}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    HostText text;
    std::string err;
    ASSERT_TRUE(text_from_bytes(&text, c.bytes, "t", &err)) << err;
    for (const auto& [line, bytes] : c.puts) text_put_line(&text, line, bytes.data(), bytes.size());
    std::vector<std::string_view> want_before(c.before.begin(), c.before.end());
    std::vector<std::string_view> want_after(c.after.begin(), c.after.end());
    EXPECT_EQ(lines_as_read(text), want_before) << c.name;
    // Kept in a variable because lines_now returns views into it, which the comparison still
    // reads.
    std::string now = text_bytes(text);
    EXPECT_EQ(lines_now(text, now), want_after) << c.name;
    EXPECT_EQ(changed_line_count(text), c.changed) << c.name;
  }
}

}  // namespace
