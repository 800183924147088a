// The run sequence seen from outside: the real vizuzi, alone and under
// the real muro-host.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/editor_session.h"

namespace {

using Requests = std::vector<std::string>;

Requests concat(std::initializer_list<Requests> parts) {
  Requests all;
  for (const Requests& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(RunSequence, WithoutTheEditorPrintsBannerAndNoticeAndEndsWithStatus1) {
  RunResult r = run_program({bin_dir() + "/vizuzi", "extra", "args"}, "", {"MURO_LINK_FD"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Vizuzi version 1.0, a number converter for the MURO editor\r\n\r\n"
            " - MURO\x82\xa9\x82\xe7\x8c\xc4\x82\xf1\x82\xc5\x82\xad\x82\xbe\x82\xb3\x82\xa2\r\n\r\n");
  EXPECT_EQ(r.err, "");
}

TEST(RunSequence, WithoutARuleFileOnlyTheOpeningAndClosingRequests) {
  EditorSession s;
  RunResult r = s.run("1\n2\n", {"--menu-answer", "0,1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(s.trace, concat({opening_requests(), closing_requests(1)}));
  EXPECT_EQ(s.text, "1\n2\n");
}

TEST(RunSequence, AnEmptyRuleFileStillShowsThePickList) {
  EditorSession s;
  s.set_rules("; only a comment\n");
  RunResult r = s.run("5\n", {"--menu-answer", "0,1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.trace, concat({opening_requests(), {"host_menu 1 0 20"}, closing_requests(1)}));
  EXPECT_EQ(s.text, "5\n");
}

// Three rules, each multiplying by its own number: the text shows which
// one ran, if any.
TEST(RunSequence, StatusAndItemChooseTheEntry) {
  struct Case {
    const char* answer;
    const char* text_after;
  } cases[] = {
      {"2,3", "30.000000\n"},  // status 2 chooses too
      {"0,1", "10.000000\n"},
      {"1,3", "10\n"},  // status 1: no choice
      {"0,0", "10\n"},  // item 0 names no entry
      {"0,4", "10\n"},  // beyond the table: no choice
  };
  for (const Case& c : cases) {
    EditorSession s;
    s.set_rules("one\t*1\ntwo\t*2\nthree\t*3\n");
    RunResult r = s.run("10\n", {"--menu-answer", c.answer});
    EXPECT_EQ(r.status, 0) << c.answer << ": " << r.err;
    EXPECT_EQ(s.text, c.text_after) << c.answer;
    ASSERT_GT(s.trace.size(), 4u);
    EXPECT_EQ(s.trace[4], "host_menu 1 3 20") << c.answer;
  }
}

TEST(RunSequence, CursorReturnsToItsLineAfterThePass) {
  EditorSession s;
  s.set_rules("double\t*2\n");
  std::string text;
  for (int i = 1; i <= 45; ++i) text += "x\n";
  RunResult r = s.run(text, {"--pick", "1", "--cursor", "42"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_GE(s.trace.size(), 6u);
  Requests tail(s.trace.end() - 4, s.trace.end());
  EXPECT_EQ(tail, closing_requests(42));
  // The pass moved the cursor on to the last line before it was put back.
  EXPECT_EQ(s.trace[s.trace.size() - 6], "host_set_cursor 45 1 0");
}

// The rule file's extension is spelt "cfg", or "CFG" where no "cfg" exists.
TEST(RunSequence, RuleFileNamedAfterAProgramWithAnExtension) {
  for (const char* rule_file : {"CONVERT.cfg", "CONVERT.CFG"}) {
    EditorSession s;
    std::string program = s.dir.file("CONVERT.EXE");
    std::filesystem::copy_file(s.program, program);
    write_file(s.dir.file(rule_file), "triple\t*3\n");
    write_file(s.text_path, "4\n");
    RunResult r = run_program({bin_dir() + "/muro-host", "--program", program, "--pick", "1", s.text_path});
    EXPECT_EQ(r.status, 0) << rule_file << ": " << r.err;
    EXPECT_EQ(read_file(s.text_path), "12.000000\n") << rule_file;
  }
}

}  // namespace
