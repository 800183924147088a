#include "muro-host/link/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/link_protocol.h"
#include "muro-host/link/decimal_text.h"
#include "muro-host/run/signal_guard.h"

extern char** environ;

namespace {

// Room for "MURO_LINK_FD=" and a descriptor's digits; filled in the child,
// where only async-signal-safe work is allowed, so by hand.
constexpr std::size_t LINK_VARIABLE_SIZE = sizeof LINK_FD_VARIABLE + 16;

void put_descriptor(char* out, int fd) {
  char* p = out + std::strlen(LINK_FD_VARIABLE);
  *p++ = '=';
  p = put_decimal(p, static_cast<unsigned long>(fd));
  *p = 0;
}

// In the child: set up descriptors and exec; on failure send errno up the
// report pipe. Never returns.
[[noreturn]] void exec_child(const char* program, int child_end, bool quiet_stdio, int report_fd,
                             char* const* envp, char* link_variable) {
  // F_DUPFD leaves the copy without close-on-exec: the one descriptor the
  // program inherits besides its standard three.
  int inherited = fcntl(child_end, F_DUPFD, 3);
  int failure = inherited < 0 ? errno : 0;
  if (!failure && quiet_stdio) {
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
      failure = errno;
  }
  if (!failure) {
    put_descriptor(link_variable, inherited);
    char* argv[] = {const_cast<char*>(program), nullptr};
    execve(program, argv, envp);
    failure = errno;
  }
  ssize_t ignored = write(report_fd, &failure, sizeof failure);
  (void)ignored;
  _exit(127);
}

}  // namespace

bool start_child(const char* program, bool quiet_stdio, ChildProcess* child, std::string* err) {
  int link[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) {
    *err = std::string("cannot create the link: socketpair: ") + std::strerror(errno);
    return false;
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *err = std::string("cannot start ") + program + ": pipe: " + std::strerror(errno);
    close(link[0]);
    close(link[1]);
    return false;
  }
  // The environment, built before the fork; the child only fills in its
  // descriptor's number.
  char link_variable[LINK_VARIABLE_SIZE];
  std::memcpy(link_variable, LINK_FD_VARIABLE, sizeof LINK_FD_VARIABLE);
  std::vector<char*> envp;
  std::size_t name_size = std::strlen(LINK_FD_VARIABLE);
  for (char** e = environ; *e; ++e)
    if (!(std::strncmp(*e, LINK_FD_VARIABLE, name_size) == 0 && (*e)[name_size] == '='))
      envp.push_back(*e);
  envp.push_back(link_variable);
  envp.push_back(nullptr);

  // The child gets the signal dispositions and mask muro-host started with.
  pid_t pid = guard_fork();
  if (pid < 0) {
    *err = std::string("cannot start ") + program + ": fork: " + std::strerror(errno);
    close(link[0]);
    close(link[1]);
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (pid == 0) exec_child(program, link[1], quiet_stdio, report[1], envp.data(), link_variable);

  close(link[1]);
  close(report[1]);
  child->pid = pid;
  child->link_fd = link[0];
  // Not reaped before wait_child, so the pid cannot name another process
  // yet; the descriptor is close-on-exec, so no later child holds it.
  child->exit_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  // The report pipe closes unread when the exec succeeded.
  int failure = 0;
  ssize_t n;
  do n = read(report[0], &failure, sizeof failure);
  while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == sizeof failure) {
    int status;
    wait_child(child, 0, &status);
    close_link(child);
    *err = std::string("cannot start ") + program + ": " + std::strerror(failure);
    if (failure == ENOENT) *err += " (build vizuzi, or give the right --program PATH)";
    return false;
  }
  return true;
}

bool wait_child(ChildProcess* child, int timeout_ms, int* wait_status) {
  if (child->pid <= 0) return true;
  if (timeout_ms <= 0) {
    while (waitpid(child->pid, wait_status, 0) < 0 && errno == EINTR) {
    }
  } else {
    // Poll in short steps: simpler than a process descriptor, and the
    // program has normally ended by the time its link closed.
    timespec step = {0, 2 * 1000 * 1000};
    for (int waited = 0;; waited += 2) {
      pid_t r = waitpid(child->pid, wait_status, WNOHANG);
      if (r == child->pid || (r < 0 && errno != EINTR)) break;
      if (waited >= timeout_ms) return false;
      nanosleep(&step, nullptr);
    }
  }
  child->pid = 0;
  guard_set_child(0);
  if (child->exit_fd >= 0) close(child->exit_fd);
  child->exit_fd = -1;
  return true;
}

void kill_child(ChildProcess* child, int* wait_status) {
  if (child->pid <= 0) return;
  kill(child->pid, SIGKILL);
  wait_child(child, 0, wait_status);
}

void close_link(ChildProcess* child) {
  if (child->link_fd >= 0) close(child->link_fd);
  child->link_fd = -1;
}
