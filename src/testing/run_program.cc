/*
 * Starts child programs for the tests, collects their output and status, and manages the files and
 * folders they work on. run_program feeds a child through pipes and waits for it, start_program
 * redirects to files and returns at once; both hand over to exec_program in the child. The folder
 * types undo their work in their destructors, and set-up that fails in run_program or TempDir
 * throws through fail_setup.
 */
#include "testing/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>

namespace {

// A test whose machinery cannot be set up fails, with the call that failed,
// rather than going on with something half made. GoogleTest reports the
// exception as the test's failure.
[[noreturn]] void fail_setup(const char* call, std::initializer_list<int> open_fds = {}) {
  // The message is built first, because close may change errno.
  std::string why = std::string(call) + ": " + std::strerror(errno);
  for (int fd : open_fds) close(fd);
  throw std::runtime_error("test setup failed: " + why);
}

}  // namespace

std::string bin_dir() {
  const char* dir = std::getenv("VIZUZI_BIN_DIR");
  return dir ? dir : "build/bin";
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& input,
                      const std::vector<std::string>& env) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0) fail_setup("pipe");
  if (pipe(out) != 0) fail_setup("pipe", {in[0], in[1]});
  if (pipe(err) != 0) fail_setup("pipe", {in[0], in[1], out[0], out[1]});
  pid_t pid = fork();
  if (pid < 0) fail_setup("fork", {in[0], in[1], out[0], out[1], err[0], err[1]});
  if (pid == 0) {
    // A session of its own, without a controlling terminal, as under CI:
    // a muro-host with nothing to answer its pick-list would otherwise
    // show it on the terminal that the tests were started from.
    setsid();
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    exec_program(argv, env);
  }
  // The parent gives up the child's ends; with its own copies of the write ends open, the loop
  // below would wait for an end of file that cannot come.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);

  RunResult result;
  std::size_t written = 0;
  if (input.empty()) close(in[1]);
  bool in_open = !input.empty();
  bool out_open = true, err_open = true;
  char buffer[65536];
  // Both outputs are watched together, so a child that fills one pipe while the other is silent
  // does not stall. The loop ends when both reach end of file, not when the child exits.
  while (out_open || err_open) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    // poll skips a negative descriptor and reports no events for it, so a finished stream drops
    // out while the positions stay fixed.
    if (!out_open) fds[0].fd = -1;
    if (!err_open) fds[1].fd = -1;
    if (!in_open) fds[2].fd = -1;
    poll(fds, 3, -1);
    if (fds[2].revents) {
      ssize_t n = write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // Closing tells the child its input is complete. A failed write, as when the child has
      // stopped reading, ends the input too and is not an error of the run.
      if (n <= 0 || written == input.size()) {
        close(in[1]);
        in_open = false;
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (!fds[i].revents) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      else (i == 0 ? out_open : err_open) = false;
    }
  }
  if (in_open) close(in[1]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by SIGKILL, signal 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void exec_program(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  for (const std::string& e : env) {
    // Splits at the first '=', so "A=b=c" sets A to "b=c" and "A=" sets it to an empty value.
    auto eq = e.find('=');
    if (eq == std::string::npos) unsetenv(e.c_str());
    else setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  // _exit, unlike exit, does not run the exit handlers or flush the stdio buffers that the child
  // copied from the test process.
  _exit(127);
}

pid_t start_program(const std::vector<std::string>& argv, const std::string& in_path, const std::string& out_path,
                    const std::string& err_path, const std::vector<std::string>& env) {
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // One path means one open file with one shared offset, so output and errors follow each other;
    // two separate opens would write over each other from the start.
    int err = err_path == out_path ? out : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    exec_program(argv, env);
  }
  return pid;
}

bool one_host_line(const std::string& err) {
  // The first line feed must also be the last character. Empty text fails the prefix test, so
  // size() - 1 is not reached with a size of 0.
  return err.rfind("muro-host: ", 0) == 0 && err.find('\n') == err.size() - 1;
}

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

TempDir::TempDir(const std::string& root) {
  std::string name = root + "/vizuzi-test-XXXXXX";
  // Without a folder of its own there is nothing the test may write to, and
  // nothing the destructor may remove.
  if (!mkdtemp(name.data())) fail_setup("mkdtemp");
  path = name;
}

ProgramsOutsideTmp::ProgramsOutsideTmp() {
  namespace fs = std::filesystem;
  // Links are resolved first, so a build folder that is reached through a link but lies under /tmp
  // is recognised.
  std::string bin = fs::canonical(bin_dir()).string();
  if (!bin.starts_with("/tmp/")) {
    host = bin + "/muro-host";
    return;
  }
  for (const char* name : {"muro-host", "vizuzi", "vizuzi.cfg"})
    fs::copy_file(bin + "/" + name, dir.file(name));
  // mkdtemp makes the folder for its owner alone; mode 0755 lets a process of another user reach
  // and run the copies.
  fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  host = dir.file("muro-host");
}

TempDir::~TempDir() {
  // The overload with an error code does not throw for a failed removal, which from a destructor
  // would end the test process.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

NoexecFolder::NoexecFolder() {
  mounted = mount("tmpfs", dir.path.c_str(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV, "size=16m") == 0;
}

NoexecFolder::~NoexecFolder() {
  // Runs before the member dir is destroyed, so the mount is gone when the folder is removed.
  // MNT_DETACH succeeds even while something still uses the mount.
  if (mounted) umount2(dir.path.c_str(), MNT_DETACH);
}
