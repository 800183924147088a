// muro-host facing a peer that breaks the link: a fake program for faults
// that only a faulty peer makes, and the real vizuzi killed in mid-pass.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "testing/editor_session.h"

namespace {

std::string host() { return bin_dir() + "/muro-host"; }
std::string bad_child() { return bin_dir() + "/muro_bad_child"; }

bool one_host_line(const std::string& err) {
  return err.rfind("muro-host: ", 0) == 0 && err.find('\n') == err.size() - 1;
}

const std::string TEXT = "1\n2\r\nlast";

struct Outcome {
  RunResult file_run;    // in place
  std::string file_after;
  RunResult filter_run;  // standard input to standard output
};

Outcome run_bad_child(const std::string& fault, std::vector<std::string> options = {},
                      const std::string& status = "0") {
  TempDir dir;
  std::string path = dir.file("text.txt");
  write_file(path, TEXT);
  std::vector<std::string> env = {"MURO_BAD_CHILD=" + fault, "MURO_BAD_CHILD_STATUS=" + status};
  std::vector<std::string> argv = {host(), "--program", bad_child()};
  argv.insert(argv.end(), options.begin(), options.end());
  Outcome o;
  argv.push_back(path);
  o.file_run = run_program(argv, "", env);
  o.file_after = read_file(path);
  argv.back() = "-";
  o.filter_run = run_program(argv, TEXT, env);
  return o;
}

TEST(BrokenPeer, FaultyFramesEndTheRunWithOneLineAndTheTextUnchanged) {
  struct Case {
    const char* fault;
    const char* says;
  } cases[] = {
      {"half-frame", "muro_bad_child broke the link in the middle of a request (14 bytes"},
      {"bad-magic", "muro_bad_child sent a bad request: link: frame does not start with the link's magic byte"},
      {"oversized", "muro_bad_child sent a bad request: link: post frame of 1048576 payload bytes"},
      {"bad-request", "muro_bad_child sent a bad request: link: request with AX 0x1234"},
      {"put-line-break",
       "muro_bad_child sent a bad request: link: put-line text holds a line break (CR or LF)"},
  };
  for (const Case& c : cases) {
    // The pick-list is answered as a test of the editor would, so that only
    // the fault can fail the run.
    Outcome o = run_bad_child(c.fault, {"--menu-answer", "0,1"});
    EXPECT_EQ(o.file_run.status, 2) << c.fault << ": " << o.file_run.err;
    EXPECT_TRUE(one_host_line(o.file_run.err)) << o.file_run.err;
    EXPECT_NE(o.file_run.err.find(c.says), std::string::npos) << o.file_run.err;
    EXPECT_NE(o.file_run.err.find("text.txt left as it was"), std::string::npos) << o.file_run.err;
    EXPECT_EQ(o.file_after, TEXT) << c.fault;
    EXPECT_EQ(o.filter_run.status, 2) << c.fault;
    EXPECT_EQ(o.filter_run.out, TEXT) << c.fault;
  }
}

TEST(BrokenPeer, APeerThatStopsSendingIsEndedAfterTheTimeout) {
  Outcome o = run_bad_child("silent", {"--timeout", "1"});
  EXPECT_EQ(o.file_run.status, 2);
  EXPECT_TRUE(one_host_line(o.file_run.err)) << o.file_run.err;
  EXPECT_NE(o.file_run.err.find("muro_bad_child sent nothing for 1 second; ended it"),
            std::string::npos)
      << o.file_run.err;
  EXPECT_EQ(o.file_after, TEXT);
  EXPECT_EQ(o.filter_run.out, TEXT);
}

// The fake program rewrites line 1 and ends with the given status: only
// status 0 may save it; every status passes through. It shows no pick-list,
// so the run names its answer (--menu-answer), as a test of the editor would.
TEST(BrokenPeer, OnlyStatusZeroSavesAndEveryStatusPassesThrough) {
  const std::vector<std::string> fixed_answer = {"--menu-answer", "0,1"};
  Outcome saved = run_bad_child("put-then-exit", fixed_answer, "0");
  EXPECT_EQ(saved.file_run.status, 0) << saved.file_run.err;
  EXPECT_EQ(saved.file_after, "rewritten\n2\r\nlast");

  for (const char* status : {"1", "3", "4", "5"}) {
    Outcome o = run_bad_child("put-then-exit", fixed_answer, status);
    EXPECT_EQ(o.file_run.status, std::stoi(status));
    EXPECT_EQ(o.file_after, TEXT) << status;
    EXPECT_TRUE(one_host_line(o.file_run.err)) << o.file_run.err;
    EXPECT_NE(o.file_run.err.find(std::string("ended with status ") + status), std::string::npos)
        << o.file_run.err;
    // Filter mode: status 3 gives the text as the fault left it, any other the input.
    EXPECT_EQ(o.filter_run.out, std::string(status) == "3" ? "rewritten\n2\r\nlast" : TEXT) << status;
  }
}

// The children of `parent`, from /proc.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (dirent* entry = readdir(proc)) {
    pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::string stat = read_file("/proc/" + std::string(entry->d_name) + "/stat");
    // pid (comm) state ppid ...; comm may hold spaces, so read after the last ')'.
    std::size_t close = stat.rfind(')');
    int ppid = 0;
    char state = 0;
    if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
        ppid == parent)
      children.push_back(pid);
  }
  closedir(proc);
  return children;
}

// False once `pid` has ended (gone, or a zombie no one has reaped yet).
bool running(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Ended by a signal in filter mode, muro-host still gives the editor its
// region back whole, and ends by that signal.
// A text file large enough to be taken in on a thread of its own as well.
TEST(BrokenPeer, ASignalToMuroHostInFilterModeStillWritesTheInput) {
  std::string large;
  while (large.size() < 300 * 1024) large += "12,345 " + std::string(100, 'x') + "\r\n";
  large += TEXT;
  for (const std::string& text : {std::string(TEXT), large}) {
    SCOPED_TRACE(std::to_string(text.size()) + " bytes");
    TempDir dir;
    write_file(dir.file("in"), text);
    setenv("MURO_BAD_CHILD", "silent", 1);
    pid_t pid = start_program({host(), "--program", bad_child(), "-"}, dir.file("in"), dir.file("out"),
                              dir.file("err"));
    unsetenv("MURO_BAD_CHILD");
    std::vector<pid_t> children;
    for (int i = 0; i < 1000 && children.empty(); ++i) {
      usleep(10 * 1000);
      children = children_of(pid);
    }
    ASSERT_EQ(children.size(), 1u);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(read_file(dir.file("out")) == text) << read_file(dir.file("out")).size() << " bytes written";
    EXPECT_EQ(read_file(dir.file("err")), "muro-host: terminated; standard input left as it was\n");
    // The program did not outlive it.
    for (int i = 0; i < 100 && running(children[0]); ++i) usleep(10 * 1000);
    EXPECT_FALSE(running(children[0]));
  }
}

// The program leaves behind a process that holds the link and never uses
// it. The run ends with the program: one line says the link was closed, the
// program's result and status stand, and the holder, its link closed under
// it, ends.
TEST(BrokenPeer, ALinkStillHeldAfterTheProgramEndedIsClosedAndTheResultKept) {
  struct Case {
    std::vector<std::string> options;
    const char* status;
  } cases[] = {
      {{"--menu-answer", "0,1"}, "0"},
      {{"--menu-answer", "0,1", "--timeout", "1"}, "0"},
      {{"--menu-answer", "0,1"}, "3"},
  };
  const std::string held =
      "muro-host: a process started by muro_bad_child still held the link after muro_bad_child "
      "ended; closed it\n";
  const std::string rewritten = "rewritten\n2\r\nlast";
  for (const Case& c : cases) {
    TempDir dir;
    setenv("MURO_BAD_CHILD_HOLDERS", dir.file("holders").c_str(), 1);
    Outcome o = run_bad_child("leave-holder", c.options, c.status);
    unsetenv("MURO_BAD_CHILD_HOLDERS");
    std::string label = std::string("status ") + c.status + (c.options.size() > 2 ? ", --timeout" : "");

    bool saves = std::string(c.status) == "0";
    EXPECT_EQ(o.file_run.status, std::stoi(c.status)) << label << ": " << o.file_run.err;
    EXPECT_EQ(o.file_after, saves ? rewritten : TEXT) << label;
    EXPECT_EQ(o.filter_run.status, std::stoi(c.status)) << label << ": " << o.filter_run.err;
    EXPECT_EQ(o.filter_run.out, rewritten) << label;
    for (const RunResult* run : {&o.file_run, &o.filter_run}) {
      EXPECT_EQ(run->err.rfind(held, 0), 0u) << label << ": " << run->err;
      if (saves) {
        // Nothing more, but the end-of-run line in file mode.
        std::string rest = run->err.substr(held.size());
        if (run == &o.file_run)
          EXPECT_TRUE(rest.starts_with("muro-host: 1 line changed; saved ") && rest.ends_with("/text.txt\n"))
              << label << ": " << rest;
        else
          EXPECT_EQ(rest, "") << label;
      }
    }

    std::vector<pid_t> holders;
    std::istringstream lines(read_file(dir.file("holders")));
    for (int pid; lines >> pid;) holders.push_back(pid);
    EXPECT_EQ(holders.size(), 2u) << label;
    for (pid_t holder : holders) {
      for (int i = 0; i < 500 && running(holder); ++i) usleep(10 * 1000);
      EXPECT_FALSE(running(holder)) << label << ": the link was left open";
      if (running(holder)) kill(holder, SIGKILL);
    }
  }
}

// The trace goes into a pipe that the test stops reading once the pass has
// begun, so muro-host, and with it vizuzi, stand still in mid-pass; then
// vizuzi is killed.
TEST(BrokenPeer, AProgramKilledInMidPassLeavesTheFileAsItWas) {
  EditorSession s;
  s.set_rules("double\t*2\n");
  std::string text;
  for (int i = 1; i <= 32767; ++i) text += std::to_string(i) + "\n";
  write_file(s.text_path, text);
  std::string trace = s.dir.file("trace.fifo");
  ASSERT_EQ(mkfifo(trace.c_str(), 0600), 0);
  std::string err_path = s.dir.file("err");
  pid_t pid = start_program({host(), "--program", s.program, "--pick", "1", "--trace", trace, s.text_path},
                            "/dev/null", "/dev/null", err_path);
  FILE* requests = std::fopen(trace.c_str(), "r");
  ASSERT_NE(requests, nullptr);
  char line[128];
  bool in_pass = false;
  while (!in_pass && std::fgets(line, sizeof line, requests))
    in_pass = std::string(line).rfind("host_put_line", 0) == 0;
  ASSERT_TRUE(in_pass);
  std::vector<pid_t> children = children_of(pid);
  ASSERT_EQ(children.size(), 1u);
  ASSERT_EQ(kill(children[0], SIGKILL), 0);
  while (std::fgets(line, sizeof line, requests)) {
  }
  std::fclose(requests);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::string err = read_file(err_path);
  EXPECT_TRUE(one_host_line(err)) << err;
  EXPECT_NE(err.find("vizuzi was killed by signal 9 (Killed); "), std::string::npos) << err;
  EXPECT_EQ(read_file(s.text_path), text);
}

}  // namespace
