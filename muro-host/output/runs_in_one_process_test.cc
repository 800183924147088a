// Runs one after another in one process, as a server that stays up would
// make them: each is planned, run and delivered as the command line's, and
// nothing of one is left for the next.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "muro-host/cli/options.h"
#include "muro-host/output/output.h"
#include "muro-host/run/host_run.h"
#include "testing/editor_session.h"

namespace {

// Plans, runs and delivers `muro-host ARGS...`; the exit status.
int run_in_process(std::vector<std::string> args) {
  args.insert(args.begin(), "muro-host");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  HostOptions options;
  std::string err;
  EXPECT_TRUE(parse_options(static_cast<int>(argv.size()), argv.data(), &options, &err)) << err;
  RunPlan plan = plan_run(options, options.program);
  RunOutcome outcome;
  run_host(plan, &outcome);
  return deliver(plan, outcome);
}

bool terminate_held() {
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGTERM) == 1;
}

// Two saves, the second through a program staged beside another rule file:
// both convert, and the first save's hold on the signals (kept to the end
// of that run, so that a save is finished whole) does not outlast it.
TEST(RunsInOneProcess, EachRunConvertsItsTextAndLeavesNothingToTheNext) {
  EditorSession session;
  session.set_rules("double\t*2\t%g\n");
  const std::string other_rules = session.dir.file("other.cfg");
  write_file(other_rules, "triple\t*3\t%g\n");
  const std::string first = session.dir.file("first.txt"), second = session.dir.file("second.txt");
  write_file(first, "1\nnote\n2\n");
  write_file(second, "5\n");

  EXPECT_EQ(run_in_process({"--program", session.program, "--pick", "1", "--quiet", first}), 0);
  EXPECT_EQ(read_file(first), "2\nnote\n4\n");
  EXPECT_TRUE(terminate_held()) << "a save holds the signals to the end of its run";

  EXPECT_EQ(run_in_process({"--program", session.program, "--rules", other_rules, "--pick", "1", "--quiet", second}),
            0);
  EXPECT_EQ(read_file(second), "15\n");
  EXPECT_TRUE(terminate_held());

  // The next run's plan lets them through again: a signal can end it.
  HostOptions options;
  options.file = first.c_str();
  plan_run(options, session.program);
  EXPECT_FALSE(terminate_held()) << "a signal could not end the next run";
}

}  // namespace
