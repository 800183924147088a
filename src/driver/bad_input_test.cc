// Hostile rule files and texts given to the real vizuzi under muro-host:
// each run must end normally with the documented result.
#include <gtest/gtest.h>

#include <string>

#include "testing/editor_session.h"

namespace {

TEST(BadInput, OversizedRuleFileLinesAreCut) {
  // A rule "\t*2\t%g" at the end of a long label: the format survives only
  // when the line is read whole.
  auto long_label_rule = [](std::size_t line_length) {
    // The tail "\t*2\t%g" is 6 bytes, so the label fills the rest, and the line break is not
    // counted. At 256 the byte lost is the g, which leaves a bare % that prints as text instead of
    // 8.
    return std::string(line_length - 6, 'L') + "\t*2\t%g\n";
  };
  // pick counts rules from 1, and text_after is what the line "4" becomes. The limit of 80 counts
  // bytes of the format, not of the output: "%.1f " takes 5 and leaves 75 for y, while 76 a's and
  // "%.1f" fill all 80, so the "!" is lost.
  struct Case {
    const char* name;
    std::string rules;
    const char* pick;
    std::string text_after;
  } cases[] = {
      {"a 254-byte line is read whole", long_label_rule(254), "1", "8\n"},
      {"a 255-byte line is read whole", long_label_rule(255), "1", "8\n"},
      {"a 256-byte line loses its last byte", long_label_rule(256), "1", "%\n"},
      {"the tail of a 10,000-byte line is no rule",
       "x\t*3\t%.1f " + std::string(10000, 'y') + "\nnext\t*5\t%g\n", "2", "20\n"},
      {"a 10,000-byte line keeps 80 bytes of format",
       "x\t*3\t%.1f " + std::string(10000, 'y') + "\n", "1", "12.0 " + std::string(80 - 5, 'y') + "\n"},
      {"a format field of 81 bytes is cut to 80",
       "x\t*1\t" + std::string(76, 'a') + "%.1f!\n", "1", std::string(76, 'a') + "4.0\n"},
      {"a format field of 80 bytes is kept whole",
       "x\t*1\t" + std::string(75, 'a') + "%.1f!\n", "1", std::string(75, 'a') + "4.0!\n"},
  };
  for (const Case& c : cases) {
    EditorSession s;
    s.set_rules(c.rules);
    RunResult r = s.run("4\n", {"--pick", c.pick});
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(s.text, c.text_after) << c.name;
  }
}

TEST(BadInput, TwentyFirstRuleIsNotOnThePickList) {
  std::string rules;
  // Rule i multiplies by i, so the text left behind tells which rule ran: 4 becomes 80 through
  // rule 20.
  for (int i = 1; i <= 10000; ++i) rules += 'r' + std::to_string(i) + "\t*" + std::to_string(i) + "\t%g\n";
  EditorSession s;
  s.set_rules(rules);
  RunResult r = s.run("4\n", {"--menu-answer", "0,20"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.text, "80\n");
  ASSERT_GT(s.trace.size(), 4u);
  // Four opening requests (presence, two commands, state) come first, so index 4 is the pick-list:
  // mode 1, 20 items, width 20.
  EXPECT_EQ(s.trace[4], "host_menu 1 20 20");
  // Item 21 is one past the list, so the text stays as it was although the file has a rule 21.
  r = s.run("4\n", {"--menu-answer", "0,21"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.text, "4\n");
}

TEST(BadInput, LongLabelsSetTheWidestWidth) {
  struct Case {
    std::size_t label;
    int width;
  } cases[] = {{126, 127}, {127, 127}, {300, 127}};
  for (const Case& c : cases) {
    EditorSession s;
    // The second rule is the one picked, to show that a cut label leaves the next line intact: 4 *
    // 3 = 12.
    s.set_rules(std::string(c.label, 'L') + "\t*2\t%g\nshort\t*3\t%g\n");
    RunResult r = s.run("4\n", {"--pick", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.text, "12\n");
    ASSERT_GT(s.trace.size(), 4u);
    EXPECT_EQ(s.trace[4], "host_menu 1 2 " + std::to_string(c.width)) << c.label;
  }
}

TEST(BadInput, FormatsAskingForMoreThanOneDoublePrintAsText) {
  // The value to print is 4 * 2 = 8. The first conversion that takes one double gets it, a later
  // one stays as text, and %% gives one %.
  struct Case {
    const char* format;
    const char* text_after;
  } cases[] = {
      {"%s", "%s"},
      {"%n", "%n"},
      {"%d items", "%d items"},
      {"%*f", "%*f"},
      {"%Lf", "%Lf"},
      {"%.1f and %.1f", "8.0 and %.1f"},
      {"%.1f%%", "8.0%"},
  };
  for (const Case& c : cases) {
    EditorSession s;
    s.set_rules(std::string("x\t*2\t") + c.format + "\n");
    RunResult r = s.run("4\n", {"--pick", "1"});
    EXPECT_EQ(r.status, 0) << c.format << ": " << r.err;
    EXPECT_EQ(s.text, std::string(c.text_after) + "\n") << c.format;
  }
}

TEST(BadInput, LongNumericLinesAndWideOutput) {
  EditorSession s;
  s.set_rules("x\t*2\t%.1f\nwide\t*1\t%-99999g\n");
  std::string commas(2047, ',');                            // not numeric: no digit first
  std::string number = '1' + std::string(2045, ',') + "5";  // reads 15
  RunResult r = s.run(commas + "\n" + number + "\n", {"--pick", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.text, commas + "\n30.0\n");

  // 2047 digits read as the largest double; a width of 99999 is cut at the
  // 2047 bytes a line holds.
  r = s.run(std::string(2047, '9') + "\n", {"--pick", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The minus flag puts the number first, so the cut takes only padding: 12 bytes of number and
  // 2035 spaces.
  EXPECT_EQ(s.text, "1.79769e+308" + std::string(2047 - 12, ' ') + "\n");
}

}  // namespace
