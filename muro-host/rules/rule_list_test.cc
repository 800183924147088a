// muro-host --list --sample, end to end: each rule's result on the line
// comes from the real vizuzi, reading the rule file the list shows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testing/editor_session.h"

namespace {

std::string host() { return bin_dir() + "/muro-host"; }

// No user's own rules take part, and a staged program goes to a folder of
// the test's own.
std::vector<std::string> quiet_env(const TempDir& dir) {
  return {"XDG_CONFIG_HOME=" + dir.file("config"), "TMPDIR=" + dir.path, "XDG_RUNTIME_DIR", "LC_ALL=C"};
}

// Shift-JIS labels and formats; a tab and a backslash inside fields.
struct ListSample : ::testing::Test {
  void SetUp() override {
    session.set_rules(
        "cm \x81\xA8 inch\t/2.54\t%.2f in\n"
        "by zero\t/0\t%.2f\n"
        "tax\t*1.1\t%.0f\x89\x7E\n"            // %.0f円
        "back\\slash\t=\t%.1f\tafter a tab\n");
  }
  RunResult list(const std::string& sample) {
    return run_program({host(), "--quiet", "--program", session.program, "--list", "--sample", sample}, "",
                       quiet_env(session.dir));
  }
  EditorSession session;
};

TEST_F(ListSample, EachRulesResultIsOneMoreField) {
  struct Case {
    const char* sample;
    const char* results[4];
  } cases[] = {
      {"120", {"47.24 in", "Divide by 0", "132円", "120.0\\tafter a tab"}},
      {"  -1,250 cm", {"-492.13 in", "Divide by 0", "-1375円", "-1250.0\\tafter a tab"}},
      // Not numeric: the line itself, in UTF-8 as it came.
      {"合計 120", {"合計 120", "合計 120", "合計 120", "合計 120"}},
      {"", {"", "", "", ""}},
  };
  const char* fronts[] = {"1\tcm \xE2\x86\x92 inch\t/2.54\t%.2f in\t", "2\tby zero\t/0\t%.2f\t",
                          "3\ttax\t*1.1\t%.0f円\t", "4\tback\\\\slash\t=\t%.1f\\tafter a tab\t"};
  for (const Case& c : cases) {
    RunResult r = list(c.sample);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (int i = 0; i < 4; ++i) expected += std::string(fronts[i]) + c.results[i] + "\n";
    EXPECT_EQ(r.out, expected) << '"' << c.sample << '"';
    EXPECT_EQ(r.err, "");
  }
}

// With --rules the results come from the program staged beside that file,
// and nothing staged is left behind.
TEST_F(ListSample, TheResultsFollowTheRuleFileGiven) {
  TempDir other;
  write_file(other.file("mine.cfg"), "half\t/2\t%g\n");
  TempDir stage;
  std::vector<std::string> env = quiet_env(other);
  env[1] = "TMPDIR=" + stage.path;
  RunResult r = run_program({host(), "--program", session.program, "--rules", other.file("mine.cfg"), "--list",
                             "--sample", "  3,000 cm"},
                            "", env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\thalf\t/2\t%g\t1500\n");
  EXPECT_EQ(names_in(stage.path), std::set<std::string>{});
}

TEST_F(ListSample, ALineTheEditorCouldNotHoldIsRefused) {
  // The longest line there is: not numeric, so it comes back whole.
  RunResult r = list(std::string(2047, 'x'));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\t" + std::string(2047, 'x') + "\n"), std::string::npos) << r.out.size();

  struct Case {
    std::string sample;
    const char* says;
  } cases[] = {
      {std::string(2048, '7'), "--sample takes a line of at most 2047 bytes, not 2048"},
      {"12\n34", "--sample takes one line"},
      {"12\r", "--sample takes one line"},
  };
  for (const Case& c : cases) {
    r = list(c.sample);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(one_host_line(r.err)) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }

  r = run_program({host(), "--sample", "120", "notes.txt"}, "", quiet_env(session.dir));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(one_host_line(r.err)) << r.err;
  EXPECT_NE(r.err.find("--sample works only with --list"), std::string::npos) << r.err;
}

TEST_F(ListSample, WithoutARuleFileNothingIsRun) {
  TempDir empty;
  std::string program = empty.file("vizuzi");
  write_file(program, "");
  RunResult r = run_program({host(), "--program", program, "--list", "--sample", "120"}, "", quiet_env(empty));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(one_host_line(r.err)) << r.err;
  EXPECT_NE(r.err.find("no rule file"), std::string::npos) << r.err;
}

}  // namespace
