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
#include "muro-host/base/signal_guard.h"
#include "muro-host/base/user_locale.h"
#include "muro-host/link/decimal_text.h"
#include "muro-host/rules/staged_program.h"

extern char** environ;

namespace {

// Room for "MURO_LINK_FD=" and a descriptor's digits.
constexpr std::size_t LINK_VARIABLE_SIZE = sizeof LINK_FD_VARIABLE + 16;

void put_descriptor(char* out, int fd) {
  std::memcpy(out, LINK_FD_VARIABLE, sizeof LINK_FD_VARIABLE);
  char* p = out + std::strlen(LINK_FD_VARIABLE);
  *p++ = '=';
  p = put_decimal(p, static_cast<unsigned long>(fd));
  *p = 0;
}

// What the program finds open: its end of the link; with `quiet_stdio`,
// /dev/null for input and muro-host's standard error for output; and the
// staged folder's descriptor that `program` is started through. That one is
// close-on-exec in muro-host, so that no other child holds it: the flag is
// cleared in this child alone, so that the path still leads to the program
// after the exec, where the interpreter of a `#!` script opens it again.
ChildDescriptors descriptors_for(const char* program, bool quiet_stdio) {
  ChildDescriptors descriptors;
  descriptors.quiet_stdio = quiet_stdio;
  descriptors.keep_open = staged_folder_descriptor(program, &descriptors.name_in_kept);
  return descriptors;
}

}  // namespace

bool start_child(const char* program, bool quiet_stdio, bool short_run, ChildProcess* child, std::string* err) {
  int link[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) {
    *err = std::string("cannot create the link: socketpair: ") + system_error_text(errno);
    return false;
  }
  // The one descriptor the program inherits besides its standard three: a
  // copy without close-on-exec, above them; muro-host closes it once the
  // program runs.
  int inherited = fcntl(link[1], F_DUPFD, 3);
  int failure = inherited < 0 ? errno : 0;
  close(link[1]);
  char link_variable[LINK_VARIABLE_SIZE];
  std::vector<char*> envp;
  if (!failure) {
    put_descriptor(link_variable, inherited);
    std::size_t name_size = std::strlen(LINK_FD_VARIABLE);
    for (char** e = environ; *e; ++e)
      if (!(std::strncmp(*e, LINK_FD_VARIABLE, name_size) == 0 && (*e)[name_size] == '='))
        envp.push_back(*e);
    envp.push_back(link_variable);
    envp.push_back(nullptr);
  }

  // Started without copying muro-host's memory map, a failed exec
  // reported as the result. The program gets the signal dispositions and
  // mask muro-host started with.
  pid_t pid = 0;
  if (!failure) {
    char* argv[] = {const_cast<char*>(program), nullptr};
    failure = guard_spawn(&pid, program, descriptors_for(program, quiet_stdio), argv, envp.data(), short_run);
  }
  if (inherited >= 0) close(inherited);
  if (failure) {
    close(link[0]);
    *err = "cannot start " + shown_program_path(program) + ": " + system_error_text(failure);
    if (failure == ENOENT) *err += " (build vizuzi, or give the right --program PATH)";
    return false;
  }
  child->pid = pid;
  child->link_fd = link[0];
  // Not reaped before wait_child, so the pid cannot name another process
  // yet; the descriptor is close-on-exec, so no later child holds it.
  child->exit_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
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
