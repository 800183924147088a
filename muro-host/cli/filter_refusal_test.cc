// A command line that muro-host refuses, from the outside: with - as the
// FILE, the input still comes back on standard output, so that an editor
// piping a region through it keeps the region.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/run_program.h"

namespace {

std::string host() { return bin_dir() + "/muro-host"; }

// Bytes that no run could take as a text (a NUL, a lone CR among LFs) and
// no line break at the end: given back, they are given back untouched.
using namespace std::string_literals;
const std::string INPUT = "120\r\n\x82\xa0 45.5\r\n1\0" "2\n3\r4"s;

// muro-host ARGS..., with INPUT on a pipe for its standard input.
RunResult refused(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {host()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, INPUT);
}

TEST(FilterRefusal, ARefusedFilterCommandLineGivesItsInputBack) {
  const std::vector<std::vector<std::string>> cases = {
      {"--block", "40000:1", "-"},          // a value out of range
      {"--cursor", "0", "-"},
      {"--cursor=x", "--pick", "1", "-"},
      {"--bogus", "-"},                     // an unknown option, which takes no value
      {"-", "--bogus", "x"},
      {"-", "--pick"},                      // a value missing
      {"--backup", "--pick", "1", "-"},     // an option that needs a FILE
      {"--quiet", "--summary", "-"},        // options that do not go together
      {"--block-follows-cursor", "-"},      // one without what it needs
      {"--pick", "1", "-", "notes.txt"},    // a second FILE
      {"--cursor", "0", "--", "-"},         // - after the end of the options
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    RunResult r = refused(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out == INPUT) << r.out.size() << " bytes out";
    EXPECT_TRUE(one_host_line(r.err)) << r.err;
    EXPECT_NE(r.err.find("; the input was passed through unchanged\n"), std::string::npos) << r.err;
  }
}

// Where the command line does not ask for a text on standard output, a
// refusal writes nothing there: no - as the FILE (a - that is an option's
// value is none), a mode that takes no FILE, or --diff, whose failed runs
// print nothing.
TEST(FilterRefusal, ARefusalThatOwesNoTextWritesNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"--cursor", "0", "notes.txt"},
      {"--cursor", "0", "--trace", "-"},
      {"--diff", "--cursor", "0", "-"},
      {"--list", "-"},
      {"--check-rules", "--cursor", "1", "-"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    RunResult r = refused(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(one_host_line(r.err)) << r.err;
  }
}

// Typed at a terminal, a refused filter says so at once: it waits for no
// end of input, as nothing is piped through it.
TEST(FilterRefusal, ARefusalWithATerminalForInputDoesNotWaitForIt) {
  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  std::string side = ptsname(terminal);
  TempDir dir;
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(side.c_str(), O_RDWR | O_NOCTTY);
    int err = open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execl(host().c_str(), host().c_str(), "--cursor", "0", "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 1000 && ended == 0; ++i) {
    ended = waitpid(pid, &status, WNOHANG);
    if (ended == 0) usleep(10 * 1000);
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(terminal);
  ASSERT_EQ(ended, pid) << "still waiting for the terminal's input";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(read_file(dir.file("out")), "");
  EXPECT_EQ(read_file(dir.file("err")), "muro-host: bad value '0' for --cursor: give a line number from 1 to 32767\n");
}

}  // namespace
