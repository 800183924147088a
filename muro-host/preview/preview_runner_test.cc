// The previews come from the real vizuzi, copied with a rule file of its
// own, each run in a helper process.
#include "muro-host/preview/preview_runner.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <chrono>

#include "muro-host/run/signal_guard.h"
#include "testing/editor_session.h"

namespace {

struct PreviewRunnerTest : ::testing::Test {
  void SetUp() override {
    // As muro-host has it before any preview, so that a helper ended for
    // hanging ends its program first.
    guard_install("");
    session.set_rules(
        "cm \x81\xA8 inch\t/2.54\t%.2f in\n"
        "by zero\t/0\t%.2f\n"
        "huge\t*1e4000\t%.2f\n"
        "as it is\t=\t%.1f\n");
  }
  EditorSession session;
};

TEST_F(PreviewRunnerTest, EachRulesLineOrFaultAsTheProgramMakesIt) {
  struct Case {
    const char* sample;
    RulePreview expected[5];
  } cases[] = {
      {"120",
       {{PREVIEW_LINE, "47.24 in"}, {PREVIEW_FAULT, "Divide by 0"}, {PREVIEW_FAULT, "Overflow"},
        {PREVIEW_LINE, "120.0"}, {PREVIEW_NONE, ""}}},
      {"  -1,250.5 cm",
       {{PREVIEW_LINE, "-492.32 in"}, {PREVIEW_FAULT, "Divide by 0"}, {PREVIEW_FAULT, "Overflow"},
        {PREVIEW_LINE, "-1250.5"}, {PREVIEW_NONE, ""}}},
      {"0",
       {{PREVIEW_LINE, "0.00 in"}, {PREVIEW_FAULT, "Domain"}, {PREVIEW_LINE, "0.00"},
        {PREVIEW_LINE, "0.0"}, {PREVIEW_NONE, ""}}},
      // Not numeric: the program leaves it as it is.
      {"note 5",
       {{PREVIEW_LINE, "note 5"}, {PREVIEW_LINE, "note 5"}, {PREVIEW_LINE, "note 5"},
        {PREVIEW_LINE, "note 5"}, {PREVIEW_NONE, ""}}},
      {"",
       {{PREVIEW_LINE, ""}, {PREVIEW_LINE, ""}, {PREVIEW_LINE, ""}, {PREVIEW_LINE, ""},
        {PREVIEW_NONE, ""}}},
  };
  for (const Case& c : cases) {
    // Rule 5 is past the rule file's four: the program is answered with
    // an item its pick-list lacks, and that preview has no result.
    std::vector<RulePreview> got = run_previews(session.program, c.sample, 5);
    ASSERT_EQ(got.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(got[i].kind, c.expected[i].kind) << '"' << c.sample << "\" rule " << i + 1;
      EXPECT_EQ(got[i].text, c.expected[i].text) << '"' << c.sample << "\" rule " << i + 1;
    }
  }
}

// The way the pick-list takes them: started, then collected as they come.
TEST_F(PreviewRunnerTest, PreviewsComeInWhileTheCallerWaits) {
  PreviewRunner runner;
  start_previews(&runner, session.program, "254", 4);
  ASSERT_EQ(runner.helpers.size(), 4u);
  int rounds = 0;
  while (!previews_done(runner)) {
    std::vector<pollfd> watch;
    watch_previews(runner, &watch);
    ASSERT_FALSE(watch.empty());
    ASSERT_GE(poll(watch.data(), watch.size(), previews_wait_ms(runner)), 0);
    collect_previews(&runner);
    ++rounds;
  }
  stop_previews(&runner);
  EXPECT_GE(rounds, 1);
  EXPECT_EQ(runner.previews[0].text, "100.00 in");
  EXPECT_EQ(runner.previews[3].text, "254.0");
  for (const PreviewHelper& helper : runner.helpers) EXPECT_EQ(helper.pid, 0) << "not waited for";
}

// A program that answers the presence call and then says nothing: its
// previews are given up after the bound, none of them waits for another.
TEST_F(PreviewRunnerTest, AProgramThatHangsGivesNoPreviewWithinTheBound) {
  setenv("MURO_BAD_CHILD", "silent", 1);
  auto start = std::chrono::steady_clock::now();
  std::vector<RulePreview> got = run_previews(bin_dir() + "/muro_bad_child", "120", 3);
  auto took = std::chrono::steady_clock::now() - start;
  unsetenv("MURO_BAD_CHILD");
  for (const RulePreview& preview : got) EXPECT_EQ(preview.kind, PREVIEW_NONE);
  // Not a speed check: a hang must end near the bound, not after the
  // three hangs one after another.
  EXPECT_LT(took, std::chrono::milliseconds(3 * PREVIEW_BOUND_MS));
}

TEST_F(PreviewRunnerTest, AProgramThatCannotStartGivesNoPreview) {
  std::vector<RulePreview> got = run_previews(session.dir.file("missing"), "120", 2);
  ASSERT_EQ(got.size(), 2u);
  for (const RulePreview& preview : got) EXPECT_EQ(preview.kind, PREVIEW_NONE);
}

TEST(FaultWord, TheWordOfTheProgramsFaultLine) {
  struct Case {
    const char* errors;
    const char* word;
  } cases[] = {
      {"Floating point error: Divide by 0.\r\nAbnormal program termination\r\n", "Divide by 0"},
      {"something first\nFloating point error: Overflow.\r\n", "Overflow"},
      {"Floating point error: Domain", ""},
      {"Abnormal program termination\r\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fault_word(c.errors), c.word) << c.errors;
}

}  // namespace
