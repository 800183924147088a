// The previews come from the real vizuzi, copied with a rule file of its
// own, each run in a helper process.
#include "muro-host/preview/preview_runner.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "muro-host/base/signal_guard.h"
#include "muro-host/preview/preview_failure.h"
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
  // A program named "wrapper" beside the copied vizuzi, running `script`.
  std::string wrapper(const std::string& script) {
    std::string path = session.dir.file("wrapper");
    write_file(path, "#!/bin/sh\n" + script + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  EditorSession session;
};

struct Expected {
  PreviewKind kind;
  const char* text;
};

TEST_F(PreviewRunnerTest, EachRulesLineOrFaultAsTheProgramMakesIt) {
  struct Case {
    const char* sample;
    Expected expected[5];
  } cases[] = {
      {"120",
       {{PREVIEW_LINE, "47.24 in"}, {PREVIEW_FAULT, "Divide by 0"}, {PREVIEW_FAULT, "Overflow"},
        {PREVIEW_LINE, "120.0"}, {PREVIEW_FAILED, "failed"}}},
      {"  -1,250.5 cm",
       {{PREVIEW_LINE, "-492.32 in"}, {PREVIEW_FAULT, "Divide by 0"}, {PREVIEW_FAULT, "Overflow"},
        {PREVIEW_LINE, "-1250.5"}, {PREVIEW_FAILED, "failed"}}},
      {"0",
       {{PREVIEW_LINE, "0.00 in"}, {PREVIEW_FAULT, "Domain"}, {PREVIEW_LINE, "0.00"},
        {PREVIEW_LINE, "0.0"}, {PREVIEW_FAILED, "failed"}}},
      // Not numeric: the program leaves it as it is.
      {"note 5",
       {{PREVIEW_LINE, "note 5"}, {PREVIEW_LINE, "note 5"}, {PREVIEW_LINE, "note 5"},
        {PREVIEW_LINE, "note 5"}, {PREVIEW_FAILED, "failed"}}},
      {"",
       {{PREVIEW_LINE, ""}, {PREVIEW_LINE, ""}, {PREVIEW_LINE, ""}, {PREVIEW_LINE, ""},
        {PREVIEW_FAILED, "failed"}}},
  };
  for (const Case& c : cases) {
    // Rule 5 is past the rule file's four: the program is answered with
    // an item its pick-list lacks, and that run fails.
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

// The helpers run side by side: each program marks its start, then waits
// until every one of them has started before it marks its end and gives
// its result. Were the helpers run one after another, the first would wait
// for the others until it is given up, and its preview would fail.
TEST_F(PreviewRunnerTest, AllPreviewHelpersRunAtOnce) {
  std::string marks = session.dir.file("marks");
  std::string program = wrapper("echo start >> '" + marks + "'\n"
                                "until [ \"$(grep -c start '" + marks + "')\" -ge 4 ]; do sleep 0.01; done\n"
                                "echo end >> '" + marks + "'\n"
                                "exec '" + session.program + "'");
  std::vector<RulePreview> got = run_previews(program, "120", 4);
  ASSERT_EQ(got.size(), 4u);
  Expected expected[] = {
      {PREVIEW_LINE, "47.24 in"}, {PREVIEW_FAULT, "Divide by 0"}, {PREVIEW_FAULT, "Overflow"}, {PREVIEW_LINE, "120.0"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].kind, expected[i].kind) << "rule " << i + 1 << ": " << got[i].reason;
    EXPECT_EQ(got[i].text, expected[i].text) << "rule " << i + 1 << ": " << got[i].reason;
  }
  EXPECT_EQ(read_file(marks), "start\nstart\nstart\nstart\nend\nend\nend\nend\n");
}

// A program that answers the presence call and then says nothing: each of
// its previews is given up as failed, saying so, rather than waited for.
TEST_F(PreviewRunnerTest, AProgramThatHangsHasItsPreviewsGivenUpAsFailed) {
  setenv("MURO_BAD_CHILD", "silent", 1);
  std::vector<RulePreview> got = run_previews(bin_dir() + "/muro_bad_child", "120", 3);
  unsetenv("MURO_BAD_CHILD");
  ASSERT_EQ(got.size(), 3u);
  for (const RulePreview& preview : got) {
    EXPECT_EQ(preview.kind, PREVIEW_FAILED);
    EXPECT_EQ(preview.failure, PREVIEW_SILENT);
    EXPECT_EQ(preview.text, "failed: no answer in 2 s");
    EXPECT_EQ(preview.reason, "muro_bad_child gave no result within 2 seconds; ended it");
  }
}

// A run that gives no result says how it failed, in a word that stands
// where the result would, and why, in a line; a rule that faults still
// shows its fault, and a program that speaks a little still gives its
// result.
TEST_F(PreviewRunnerTest, ARunThatFailsSaysHowInsteadOfAResult) {
  struct Case {
    std::string script;  // "": no program at all
    bool executable;
    PreviewFailure failure;  // for both rules; PREVIEW_DID_NOT_FAIL: `results` instead
    const char* word;
    std::string reason;  // a part of it
    Expected results[2];
  } cases[] = {
      {"kill -SEGV $$", true, PREVIEW_KILLED, "failed: killed by SIGSEGV",
       "wrapper was killed by signal 11 (Segmentation fault)", {}},
      {"exit 1", true, PREVIEW_STATUS, "failed: status 1", "wrapper ended with status 1", {}},
      {"exit 3", true, PREVIEW_STATUS, "failed: status 3", "wrapper ended with status 3 without a fault line", {}},
      {"", true, PREVIEW_NOT_STARTED, "failed: cannot start", "No such file or directory", {}},
      {"exec '" + session.program + "'", false, PREVIEW_NOT_STARTED, "failed: cannot start",
       "cannot start " + session.dir.file("wrapper") + ": Permission denied", {}},
      // Up to the bound the program's output is only read for the fault
      // line; all it writes counts, the fault's own lines too.
      {"echo warming up >&2; head -c 4000 /dev/zero; exec '" + session.program + "'", true,
       PREVIEW_DID_NOT_FAIL, "", "", {{PREVIEW_LINE, "47.24 in"}, {PREVIEW_FAULT, "Divide by 0"}}},
      {"head -c 4096 /dev/zero; exec '" + session.program + "'", true, PREVIEW_DID_NOT_FAIL, "", "",
       {{PREVIEW_LINE, "47.24 in"}, {PREVIEW_FAILED, "failed: too much output"}}},
      // Past it, the preview fails, though the result follows.
      {"head -c 4097 /dev/zero >&2; exec '" + session.program + "'", true, PREVIEW_FLOODED,
       "failed: too much output", "wrapper wrote more than 4096 bytes of output; ended it", {}},
      {"exec yes", true, PREVIEW_FLOODED, "failed: too much output", "more than 4096 bytes", {}},
      {"exec yes >&2", true, PREVIEW_FLOODED, "failed: too much output", "more than 4096 bytes", {}},
  };
  for (const Case& c : cases) {
    std::string program = session.dir.file("wrapper");
    std::filesystem::remove(program);
    if (!c.script.empty()) wrapper(c.script);
    chmod(program.c_str(), c.executable ? 0755 : 0644);
    std::vector<RulePreview> got = run_previews(program, "120", 2);
    ASSERT_EQ(got.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      const RulePreview& preview = got[i];
      if (c.failure == PREVIEW_DID_NOT_FAIL) {
        EXPECT_EQ(preview.kind, c.results[i].kind) << c.script << " rule " << i + 1;
        EXPECT_EQ(preview.text, c.results[i].text) << c.script << " rule " << i + 1;
        continue;
      }
      EXPECT_EQ(preview.kind, PREVIEW_FAILED) << c.script;
      EXPECT_EQ(preview.failure, c.failure) << c.script;
      EXPECT_EQ(preview.text, c.word) << c.script;
      EXPECT_NE(preview.reason.find(c.reason), std::string::npos) << c.script << ": " << preview.reason;
    }
  }
}

// A program that writes without end, and goes on when its writes fail:
// only the bound is kept of what it wrote, and it is ended, not left to
// run until the previews are stopped.
TEST_F(PreviewRunnerTest, AProgramThatFloodsItsOutputIsEndedAtTheBound) {
  std::string pid_file = session.dir.file("pid");
  std::string program =
      wrapper("trap '' PIPE; echo $$ > '" + pid_file + "'; while :; do echo flood; echo flood >&2; done");
  PreviewRunner runner;
  start_previews(&runner, program, "120", 1);
  while (!previews_done(runner)) {
    std::vector<pollfd> watch;
    watch_previews(runner, &watch);
    ASSERT_GE(poll(watch.data(), watch.size(), previews_wait_ms(runner)), 0);
    collect_previews(&runner);
  }
  EXPECT_LE(runner.helpers[0].output.size(), PREVIEW_OUTPUT_MAX + 1);
  // Given up at the bound, not at the deadline.
  EXPECT_EQ(runner.previews[0].failure, PREVIEW_FLOODED) << runner.previews[0].reason;
  stop_previews(&runner);
  std::string pid = read_file(pid_file);
  pid.erase(pid.find_last_not_of('\n') + 1);
  // The kill is sent before its helper ends; it may take a moment to land.
  std::string stat;
  for (int i = 0; i < 100; ++i) {
    std::ifstream in("/proc/" + pid + "/stat");
    stat.clear();
    std::getline(in, stat);
    if (stat.empty() || stat.find(") Z") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(stat.empty() || stat.find(") Z") != std::string::npos) << "the program still runs: " << stat;
}

// A program in a folder mounted noexec cannot be run, whatever its mode:
// the reason says where it lies.
TEST_F(PreviewRunnerTest, AProgramOnANoexecMountCannotStartAndSaysWhy) {
  NoexecFolder noexec;
  if (!noexec.mounted) GTEST_SKIP() << "cannot mount a tmpfs noexec here (not root?)";
  std::string program = session.copy_into(noexec.dir.path);
  std::vector<RulePreview> got = run_previews(program, "120", 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].failure, PREVIEW_NOEXEC);
  EXPECT_EQ(got[0].text, "failed: cannot start");
  EXPECT_EQ(got[0].reason, "cannot start " + program + ": Permission denied (" + noexec.dir.path +
                               " is on a file system mounted noexec)");
}

TEST(FailedPreviewsLine, NamesTheRulesThatFailedAlikeTogether) {
  RulePreview line;
  line.kind = PREVIEW_LINE;
  RulePreview killed = preview_failed(PREVIEW_KILLED, 11, "vizuzi was killed by signal 11 (Segmentation fault)");
  RulePreview silent = preview_failed(PREVIEW_SILENT, 0, "vizuzi gave no result within 2 seconds; ended it");
  struct Case {
    std::vector<RulePreview> previews;
    const char* says;
  } cases[] = {
      {{line, line}, ""},
      {{line, killed}, "the preview of rule 2 failed: vizuzi was killed by signal 11 (Segmentation fault)"},
      {{killed, line, killed, silent},
       "the previews of rules 1 and 3 failed: vizuzi was killed by signal 11 (Segmentation fault); "
       "the preview of rule 4 failed: vizuzi gave no result within 2 seconds; ended it"},
      {{killed, killed, killed, line, killed, killed, line, killed},
       "the previews of rules 1 to 3, 5, 6 and 8 failed: vizuzi was killed by signal 11 (Segmentation fault)"},
  };
  for (const Case& c : cases) EXPECT_EQ(failed_previews_line(c.previews), c.says);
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
