// muro-host and the signals that reach it from outside: those its caller
// chose to ignore, and those that end it while standard input still comes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "testing/run_program.h"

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

// Starts `argv` with every guarded signal at its default, except `ignored`
// (0: none), which it inherits ignored, as from nohup or a script's shell.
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
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) signal(sig, SIG_DFL);
    if (ignored) signal(ignored, SIG_IGN);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err, 2);
    for (int fd : {in[0], in[1], out[0], out[1], err}) close(fd);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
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

}  // namespace
