// The program muro-host runs: started with the link on an inherited
// descriptor, waited for, and ended when it must be.
#pragma once

#include <sys/types.h>

#include <string>

struct ChildProcess {
  pid_t pid = 0;     // 0: not running (or already waited for)
  int link_fd = -1;  // muro-host's end of the link
  // Readable once the program has ended (a process descriptor); -1 where
  // the kernel has none, and once the program is waited for.
  int exit_fd = -1;
};

// Creates the link (a Unix-domain socket pair), starts `program` (argv[0]
// = the path as given, no search of PATH) with its end on a descriptor that
// MURO_LINK_FD names. With `quiet_stdio` the program reads /dev/null and its
// standard output goes to muro-host's standard error, so that muro-host's
// own standard input and output stay the text's. A staged program's path
// through its folder's descriptor (rules/staged_program.h) keeps that
// descriptor open in the program. With `short_run` (a small text) the
// program starts on the CPU muro-host leaves for it (ProgramStart::
// start_here). Returns false with *err when the program cannot be started
// (the reason is the exec's).
bool start_child(const char* program, bool quiet_stdio, bool short_run, ChildProcess* child, std::string* err);

// Waits for the program to end and sets *wait_status as waitpid gives it;
// closes exit_fd.
// With `timeout_ms` > 0, gives up after that long and returns false (the
// program still runs).
bool wait_child(ChildProcess* child, int timeout_ms, int* wait_status);

// Ends the program at once (SIGKILL) and waits for it; *wait_status as above.
void kill_child(ChildProcess* child, int* wait_status);

// Closes muro-host's end of the link.
void close_link(ChildProcess* child);
