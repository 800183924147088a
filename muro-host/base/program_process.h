// Starting a program as a new process that shares muro-host's memory until
// it runs the program (clone with CLONE_VM | CLONE_VFORK): nothing is
// copied, and the caller waits only until the exec. Unlike posix_spawn,
// the process between the two sets only the dispositions it must rather
// than all sixty-four, a good part of a short run's start.
#pragma once

#include <signal.h>
#include <sys/types.h>

// What the program finds open besides what it inherits.
struct ChildDescriptors {
  bool quiet_stdio = false;  // /dev/null as standard input, standard error as standard output
  int keep_open = -1;        // a close-on-exec descriptor the program keeps open; -1: none
  // The program's name in the folder `keep_open` holds, where the program
  // is started through that descriptor (execveat): the file the path names,
  // found without the walk through /proc that "/proc/self/fd/N/NAME" costs
  // a process just made. A `#!` script's interpreter is given
  // "/dev/fd/N/NAME", open as long as N is. Null: started by its path.
  const char* name_in_kept = nullptr;
};

struct ProgramStart {
  const char* path = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  ChildDescriptors descriptors;
  sigset_t defaults;  // signals the program starts at their default disposition
  sigset_t mask;      // the program's signal mask
  // The new process starts, and runs its exec, on the caller's CPU, which
  // the caller leaves while it waits, rather than on the idlest CPU: on a
  // virtual machine an idle CPU is halted, and waking it, then the caller's
  // again, costs more than a short run's whole exchange. Once the exec is
  // under way the program may run wherever the caller may (a process the
  // program starts before then keeps the one CPU). For short runs: the two
  // processes then share a CPU until the kernel spreads them.
  bool start_here = false;
};

// Starts `start.path` and sets *pid. Returns 0, or the error number when
// the process could not be made or the program could not be run (the
// process is then waited for). Call it with every signal blocked, so that
// none is handled in the new process before the program runs; the
// handlers installed are reset there (each one muro-host installs is
// among `defaults`, or is the pick-list's SIGWINCH).
int start_program_process(const ProgramStart& start, pid_t* pid);
