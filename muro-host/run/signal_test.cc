// muro-host and the signals that reach it from outside: those its caller
// chose to ignore, those that end it while standard input still comes or
// while its helpers preview the rules, and the file-size limit's.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/staging_root.h"

namespace {

std::string host() { return bin_dir() + "/muro-host"; }
std::string bad_child() { return bin_dir() + "/muro_bad_child"; }

// muro-host started in a process group of its own, with its standard input
// and output on pipes held by the test and its standard error in a file.
struct StartedHost {
  pid_t pid = -1;
  int in = -1;       // write end of its standard input
  int in_read = -1;  // a copy of the read end, to see what is still unread
  int out = -1;      // read end of its standard output
};

// The signals that end muro-host through its guard, and those it ignores.
const int GUARDED_SIGNALS[] = {SIGHUP, SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,
                               SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
const int IGNORED_SIGNALS[] = {SIGPIPE, SIGXFSZ};

// Starts `argv` with every guarded signal at its default, except `ignored`
// (0: none), which it inherits ignored, as from nohup or a script's shell.
// `env` sets ("NAME=value") and unsets ("NAME") variables.
StartedHost start_host(const std::vector<std::string>& argv, int ignored, const std::string& err_path,
                       const std::vector<std::string>& env = {}) {
  int in[2], out[2];
  StartedHost h;
  if (pipe(in) || pipe(out)) return h;
  h.pid = fork();
  if (h.pid == 0) {
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : GUARDED_SIGNALS) signal(sig, SIG_DFL);
    for (int sig : IGNORED_SIGNALS) signal(sig, SIG_DFL);
    if (ignored) signal(ignored, SIG_IGN);
    rlimit no_core = {0, 0};  // SIGQUIT and SIGXCPU would leave one
    setrlimit(RLIMIT_CORE, &no_core);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err, 2);
    for (int fd : {in[0], in[1], out[0], out[1], err}) close(fd);
    for (const std::string& e : env) {
      if (e.find('=') == std::string::npos) unsetenv(e.c_str());
      else putenv(const_cast<char*>(e.c_str()));
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  setpgid(h.pid, h.pid);  // also here, so that the group exists before it is signalled
  close(out[1]);
  h.in = in[1];
  h.in_read = in[0];
  h.out = out[0];
  return h;
}

// Reads `fd` to its end.
std::string read_to_end(int fd) {
  std::string bytes;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

// Waits for `h` to end and closes the test's ends; the status as waitpid gives it.
int finish(StartedHost* h) {
  close(h->in);
  close(h->in_read);
  close(h->out);
  int status = 0;
  waitpid(h->pid, &status, 0);
  return status;
}

// Sends `sig` to muro-host and its program together (as a hang-up reaches a
// terminal's process group) while the program waits, `ignored` (0: none)
// having been ignored when muro-host started. Ignored, it changes nothing:
// the run ends well and its result is saved. Not ignored, it ends
// muro-host by that signal, the file as it was.
void signal_while_the_program_waits(int sig, int ignored) {
  SCOPED_TRACE(std::string(strsignal(sig)) + (ignored ? ", ignored" : ", not ignored"));
  TempDir dir;
  std::string text = dir.file("text.txt");
  write_file(text, "1\n2\n");
  StartedHost h = start_host({host(), "--program", bad_child(), "--menu-answer", "0,1", text}, ignored,
                             dir.file("err"), {"MURO_BAD_CHILD=put-on-input"});
  ASSERT_GT(h.pid, 0);
  char said[8];
  ASSERT_EQ(read(h.out, said, sizeof said), static_cast<ssize_t>(sizeof said));  // "waiting\n"
  ASSERT_EQ(kill(-h.pid, sig), 0);
  ASSERT_EQ(write(h.in, "x", 1), 1);  // the program goes on, if it is still there
  int status = finish(&h);
  std::string err = read_file(dir.file("err"));
  if (ignored) {
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_EQ(err, "muro-host: 1 line changed; saved " + text + "\n");  // and nothing about the signal
    EXPECT_EQ(read_file(text), "rewritten\n2\n");
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << err;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(err, "muro-host: hung up; " + text + " left as it was\n");
    EXPECT_EQ(read_file(text), "1\n2\n");
  }
}

TEST(Signals, ASignalIgnoredAtStartStaysIgnoredInMuroHostAndItsProgram) {
  for (int sig : {SIGHUP, SIGINT, SIGQUIT}) signal_while_the_program_waits(sig, sig);
  signal_while_the_program_waits(SIGHUP, 0);
}

// Whether `pid` sleeps (blocked in a call, here its read of standard input).
bool sleeping(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

// The writer of a filter's input pauses after `sent`; SIGTERM comes then.
// Standard output gets every byte read so far, and muro-host ends by the
// signal.
void signal_while_the_input_pauses(const std::string& sent) {
  SCOPED_TRACE(std::to_string(sent.size()) + " bytes sent");
  TempDir dir;
  // The program starts while the input is read, and waits for its answers
  // meanwhile, as the real one does.
  StartedHost h = start_host({host(), "--program", bad_child(), "--pick", "1", "-"}, 0, dir.file("err"),
                             {"MURO_BAD_CHILD=silent"});
  ASSERT_GT(h.pid, 0);
  ASSERT_EQ(write(h.in, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  // All of it taken, and muro-host waiting for more.
  int unread = -1;
  for (int i = 0; i < 1000 && (unread != 0 || !sleeping(h.pid)); ++i) {
    usleep(10 * 1000);
    ASSERT_EQ(ioctl(h.in_read, FIONREAD, &unread), 0);
  }
  ASSERT_TRUE(unread == 0 && sleeping(h.pid));
  ASSERT_EQ(kill(h.pid, SIGTERM), 0);
  std::string out = read_to_end(h.out);
  int status = finish(&h);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(out == sent) << out.size() << " bytes out of " << sent.size();
  EXPECT_EQ(read_file(dir.file("err")), "muro-host: terminated; standard input left as it was\n");
}

TEST(Signals, ASignalWhileTheFilterInputStillComesWritesWhatCameSoFar) {
  signal_while_the_input_pauses("1\n2\n");
  // More than the first buffer holds, so the buffer moved while it filled.
  std::string lines;
  while (lines.size() < 200000) lines += std::string(99, '7') + "\n";
  signal_while_the_input_pauses(lines);
}

// A test's folder: a rule file that is not beside the program, so that the
// program is staged for each run, and a staging root of its own (TMPDIR,
// with XDG_RUNTIME_DIR unset) where every run must leave nothing but whole
// entries of the staging cache.
struct StagedRun {
  StagedRun() {
    std::filesystem::create_directory(stage());
    write_file(rules, "one\t*2\t%g\ntwo\t*3\t%g\nthree\t*4\t%g\n");
  }
  std::string stage() const { return dir.file("stage"); }
  std::vector<std::string> env(const std::string& mode) const {
    return {"MURO_BAD_CHILD=" + mode, "MURO_BAD_CHILD_PIDS=" + pids, "TMPDIR=" + stage(), "XDG_RUNTIME_DIR",
            "XDG_CONFIG_HOME=" + dir.file("config")};
  }
  // The "PID PARENT-PID" lines that the programs wrote, once there are `count`.
  std::vector<std::pair<pid_t, pid_t>> wait_for_programs(std::size_t count) const {
    std::vector<std::pair<pid_t, pid_t>> found;
    for (int i = 0; i < 1000 && found.size() < count; ++i) {
      usleep(10 * 1000);
      found.clear();
      std::istringstream lines(std::filesystem::exists(pids) ? read_file(pids) : "");
      for (pid_t pid, parent; lines >> pid >> parent;) found.push_back({pid, parent});
    }
    return found;
  }
  TempDir dir;
  std::string rules = dir.file("rules.cfg");
  std::string pids = dir.file("pids");
};

// Whether `pid` has ended: gone, or a zombie that nobody has reaped.
bool ended(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  if (!std::filesystem::exists(path)) return true;
  std::string stat = read_file(path);
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Each signal that the guard catches ends a filter whose program waits as
// SIGTERM does: standard output gets the whole input, the staging folder
// goes, the program is ended, and muro-host ends by that signal.
TEST(Signals, EveryCaughtSignalEndsAFilterWithItsInputWrittenOut) {
  struct Case {
    int sig;
    const char* words;
  } cases[] = {
      {SIGTERM, "terminated"},
      {SIGUSR1, "ended by SIGUSR1"},
      {SIGUSR2, "ended by SIGUSR2"},
      {SIGALRM, "ended by an alarm (SIGALRM)"},
      {SIGVTALRM, "ended by a virtual timer (SIGVTALRM)"},
      {SIGPROF, "ended by a profiling timer (SIGPROF)"},
      {SIGXCPU, "past its CPU time limit (SIGXCPU)"},
  };
  const std::string input = "120\r\n\x82\xa0 45.5\r\nlast line without a break";
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    StagedRun run;
    StartedHost h = start_host({host(), "--program", bad_child(), "--rules", run.rules, "--pick", "1", "-"}, 0,
                               run.dir.file("err"), run.env("silent"));
    ASSERT_GT(h.pid, 0);
    ASSERT_EQ(write(h.in, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(h.in);
    h.in = -1;
    // The program's first call is answered once the text is in.
    auto programs = run.wait_for_programs(1);
    ASSERT_EQ(programs.size(), 1u);
    ASSERT_EQ(kill(h.pid, c.sig), 0);
    std::string out = read_to_end(h.out);
    int status = finish(&h);
    ASSERT_TRUE(WIFSIGNALED(status)) << read_file(run.dir.file("err"));
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_EQ(out, input);
    EXPECT_EQ(read_file(run.dir.file("err")), "muro-host: " + std::string(c.words) +
                                                   "; standard input left as it was\n");
    EXPECT_EQ(staging_leftovers(run.stage()), std::set<std::string>{});
    pid_t program = programs[0].first;
    for (int i = 0; i < 1000 && !ended(program); ++i) usleep(10 * 1000);
    EXPECT_TRUE(ended(program)) << "the program still runs";
    if (!ended(program)) kill(program, SIGKILL);
  }
}

// SIGTERM while the helpers preview each rule (--list --sample, whose
// programs never stop asking, so that no --timeout of theirs ends them):
// muro-host ends, and so do its helpers and the programs they run.
TEST(Signals, ATerminatedListEndsItsPreviewHelpersAndTheirPrograms) {
  // What muro-host leaves running comes to the test, which can then tell
  // that it ended by reaping it.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  StagedRun run;
  StartedHost h = start_host({host(), "--program", bad_child(), "--rules", run.rules, "--list", "--sample", "120"},
                             0, run.dir.file("err"), run.env("busy"));
  ASSERT_GT(h.pid, 0);
  auto programs = run.wait_for_programs(3);  // one for each rule
  ASSERT_EQ(programs.size(), 3u);
  ASSERT_EQ(kill(h.pid, SIGTERM), 0);
  int status = finish(&h);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  std::string err = read_file(run.dir.file("err"));
  EXPECT_EQ(err.substr(err.rfind("muro-host:")), "muro-host: terminated\n");
  EXPECT_EQ(staging_leftovers(run.stage()), std::set<std::string>{});
  std::set<pid_t> left;
  for (auto [program, helper] : programs) left.insert({program, helper});
  for (int i = 0; i < 1000 && !left.empty(); ++i) {
    for (auto it = left.begin(); it != left.end();)
      it = waitpid(*it, nullptr, WNOHANG) == *it ? left.erase(it) : std::next(it);
    if (!left.empty()) usleep(10 * 1000);
  }
  EXPECT_EQ(left, std::set<pid_t>{}) << "helpers and programs still running";
  for (pid_t pid : left) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// A save past the file-size limit (ulimit -f) fails as an error rather than
// by SIGXFSZ: status 2 and one line, the file as it was, no temporary file
// beside it and no staging folder left.
TEST(Signals, ASaveBeyondTheFileSizeLimitFailsCleanly) {
  StagedRun run;
  std::string text = run.dir.file("text.txt");
  std::string lines;
  while (lines.size() < 20000) lines += "1\n";
  write_file(text, lines);
  std::vector<std::string> env = run.env("put-then-exit");
  RunResult r = run_program({"/usr/bin/prlimit", "--fsize=8192", host(), "--program", bad_child(), "--rules",
                             run.rules, "--menu-answer", "0,1", text},
                            "", env);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(one_host_line(r.err)) << r.err;
  EXPECT_NE(r.err.find("cannot save " + text + ": cannot write the temporary file: File too large"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("file-size limit of 8192 bytes"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(text), lines);
  EXPECT_EQ(names_in(run.dir.path), (std::set<std::string>{"rules.cfg", "stage", "text.txt"}));
  EXPECT_EQ(staging_leftovers(run.stage()), std::set<std::string>{});
}

// muro-host ignores SIGPIPE and SIGXFSZ for itself; the program it runs
// starts with them as muro-host found them, and with a signal muro-host
// leaves alone (SIGTTOU) ignored when it was.
TEST(Signals, TheProgramStartsWithTheDispositionsMuroHostFound) {
  const int watched[] = {SIGPIPE, SIGXFSZ, SIGTTOU};
  for (int ignored : {0, SIGPIPE, SIGXFSZ, SIGTTOU}) {
    SCOPED_TRACE(ignored ? strsignal(ignored) : "nothing ignored");
    TempDir dir;
    // The program notes which signals it started with ignored, and ends.
    std::string program = dir.file("program");
    write_file(program, "#!/bin/sh\ngrep '^SigIgn:' /proc/$$/status > \"$0.ignored\"\n");
    chmod(program.c_str(), 0755);
    write_file(dir.file("text.txt"), "1\n");
    StartedHost h = start_host({host(), "--program", program, "--pick", "1", dir.file("text.txt")}, ignored,
                               dir.file("err"));
    ASSERT_GT(h.pid, 0);
    finish(&h);
    std::string line = read_file(program + ".ignored");
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
    for (int sig : watched) EXPECT_EQ((mask >> (sig - 1)) & 1, sig == ignored ? 1u : 0u) << strsignal(sig);
  }
}

}  // namespace
