#include "muro-host/base/program_process.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Room for the new process until the exec: a few system calls deep.
constexpr std::size_t START_STACK_SIZE = 64 * 1024;

struct StartShared {
  const ProgramStart* start;
  int failure;  // written by the new process when it cannot run the program
};

// Keeps the calling thread on the CPU it runs on, the CPUs it may use
// until then in *allowed. False, with nothing changed, where either cannot
// be told.
bool stay_on_this_cpu(cpu_set_t* allowed) {
  unsigned cpu = 0;
  if (sched_getaffinity(0, sizeof *allowed, allowed) != 0 || getcpu(&cpu, nullptr) != 0 || cpu >= CPU_SETSIZE)
    return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}

// The descriptors the program finds; 0 or the error number.
int set_descriptors(const ChildDescriptors& descriptors) {
  if (descriptors.quiet_stdio) {
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0) return errno;
    if (null_fd != STDIN_FILENO) {
      if (dup2(null_fd, STDIN_FILENO) < 0) return errno;
      close(null_fd);
    }
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return errno;
  }
  if (descriptors.keep_open >= 0 && fcntl(descriptors.keep_open, F_SETFD, 0) < 0) return errno;
  return 0;
}

// The new process, on its own stack in memory it shares with muro-host:
// no handler of muro-host's may run here, and nothing but `failure` is
// written. Not instrumented: the sanitizers' bookkeeping is muro-host's.
[[gnu::no_sanitize("address", "undefined")]] int run_program(void* arg) {
  auto* shared = static_cast<StartShared*>(arg);
  const ProgramStart& start = *shared->start;
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&start.defaults, sig) == 1) sigaction(sig, &default_action, nullptr);
  // The pick-list's handler, while it is shown; any other disposition is
  // the program's too.
  struct sigaction resize = {};
  if (sigaction(SIGWINCH, nullptr, &resize) == 0 && resize.sa_handler != SIG_DFL && resize.sa_handler != SIG_IGN)
    sigaction(SIGWINCH, &default_action, nullptr);
  int failure = set_descriptors(start.descriptors);
  if (failure == 0) {
    sigprocmask(SIG_SETMASK, &start.mask, nullptr);
    if (start.descriptors.name_in_kept)
      execveat(start.descriptors.keep_open, start.descriptors.name_in_kept, start.argv, start.envp, 0);
    else
      execve(start.path, start.argv, start.envp);
    failure = errno;
  }
  shared->failure = failure;
  _exit(127);
}

}  // namespace

int start_program_process(const ProgramStart& start, pid_t* pid) {
  // On this thread's stack, which waits unused until the exec: its top
  // pages are in place already.
  alignas(16) unsigned char stack[START_STACK_SIZE];
  StartShared shared = {&start, 0};
  // Held to this CPU while the new process is made, which then starts
  // there: neither the fork nor the exec moves it elsewhere.
  cpu_set_t allowed;
  bool held_here = start.start_here && stay_on_this_cpu(&allowed);
  int made = clone(run_program, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &shared);
  int clone_error = errno;
  if (held_here) sched_setaffinity(0, sizeof allowed, &allowed);
  if (made < 0) return clone_error;
  if (shared.failure != 0) {
    while (waitpid(made, nullptr, 0) < 0 && errno == EINTR) {
    }
    return shared.failure;
  }
  // The exec is under way where it started: from here on the program may
  // go where muro-host may.
  if (held_here) sched_setaffinity(made, sizeof allowed, &allowed);
  *pid = made;
  return 0;
}
