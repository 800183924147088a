// What must be undone when a signal (Ctrl-C, kill, a closed terminal, a
// timer, a CPU time limit) ends muro-host: the terminal's settings, the
// child, the preview helpers and what they run, a half-written temporary
// file, the cleanups that the layers above register (the program staged
// beside a rule file), and, in filter mode, the text that standard output
// still owes.
// The handler only uses async-signal-safe calls, then ends muro-host by the
// same signal so that its caller sees what happened.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>

#include "muro-host/base/program_process.h"

// Catches SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
// SIGVTALRM, SIGPROF and SIGXCPU, and ignores SIGPIPE and SIGXFSZ (a write
// to a closed peer, or past the file-size limit, fails with EPIPE or EFBIG
// instead). A signal that was ignored when muro-host started (SIGHUP under
// nohup, SIGINT and SIGQUIT in a script's background job) is left ignored,
// here and in the child; the others start the child at their default.
// `subject` names the text in the message ("notes.txt", or "standard input";
// "": nothing to name). A later call starts another run in the same
// process: it changes the subject, forgets the last run's fallback output
// and lets through the signals that guard_hold_signals held for it.
void guard_install(const char* subject);

// Starts the program at `path` (base/program_process.h) with the guarded
// signals held off until the guard knows the child, so that a signal in
// between cannot leave the child running (a handler on another thread
// waits for it). The program starts with the dispositions and signal mask
// that muro-host found at guard_install; `start_here` as in ProgramStart.
// Returns 0 and sets *pid, or the error number (the exec's when the
// program could not be run).
int guard_spawn(pid_t* pid, const char* path, const ChildDescriptors& descriptors, char* const argv[],
                char* const envp[], bool start_here);

void guard_set_child(pid_t pid);  // 0: no child to end

// A process forked to run a program of its own (a preview helper), ended
// with everything in its process group, the program it runs included. The
// parent calls guard_add_helper at once, with the guarded signals held off
// since before the fork, and guard_drop_helper once it has reaped the
// helper, with them held off over both (so that the pid names no other
// process meanwhile); the helper calls guard_become_helper first, which
// also makes the group. At most GUARD_HELPERS_MAX at once: false past them,
// and that helper is not guarded.
constexpr std::size_t GUARD_HELPERS_MAX = 32;
bool guard_add_helper(pid_t pid);
void guard_drop_helper(pid_t pid);
// In the helper: a process group of its own, and none of what the guard
// held for the parent (its child, its helpers, its terminal, its file, its
// cleanups, a filter's output).
void guard_become_helper();
// Settings to put back on terminal `fd`, whose screen the pick-list draws
// on through `out_fd` (the screen erase is written there, and the cursor,
// hidden by the pick-list, shown again); guard_clear_terminal when they
// are back.
void guard_set_terminal(int fd, int out_fd, const termios& saved);
void guard_clear_terminal();
// Bytes that take the pick-list off the screen, written before the
// terminal's settings are put back (copied; at most 64 bytes); nullptr
// clears.
void guard_set_screen_erase(const char* bytes);
// A temporary file to remove (copied; at most PATH_MAX bytes); nullptr clears.
void guard_set_temporary(const char* path);
// A cleanup of a layer above (the staged program's removal,
// rules/staged_program.h): the handler calls `run(data)` after the child,
// the helpers and the temporary file, before the fallback output. `run`
// must be async-signal-safe and `data` stay in place until the cleanup is
// dropped. Returns the cleanup's slot, or -1 when all GUARD_CLEANUPS_MAX
// are taken (it is then not run). Slots are fixed: nothing is allocated.
constexpr std::size_t GUARD_CLEANUPS_MAX = 8;
using GuardCleanup = void (*)(const void* data);
int guard_add_cleanup(GuardCleanup run, const void* data);
void guard_drop_cleanup(int slot);  // -1: nothing to drop
// Filter mode: bytes to write to standard output if muro-host is ended
// before its own output began, and the call that says the output has begun.
// The caller keeps the bytes in place until it sets others; a buffer that
// moves is replaced inside a SignalsHeld. guard_grow_fallback_output counts
// `size` bytes at the same place, for a buffer that is being filled.
void guard_set_fallback_output(const char* bytes, std::size_t size);
void guard_grow_fallback_output(std::size_t size);
// While a regular file is read as the filter's input, its descriptor: the
// rest of it, from the offset after the bytes counted so far, goes out after
// them, so that the whole text is given back. -1: none (a pipe's unread
// bytes are not the handler's to wait for).
void guard_set_fallback_rest(int fd);
void guard_output_started();

// Holds the guarded signals off for the rest of the run (until the next
// guard_install): from the moment the result is being written, finishing it
// whole beats stopping half-way.
void guard_hold_signals();

// Holds the guarded signals off while it lives: a signal that comes
// meanwhile is handled at its end.
struct SignalsHeld {
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  sigset_t saved;  // the mask to put back
};

// Puts the terminal back as guard_set_terminal saved it, if it is not back
// yet; safe in a signal handler.
void guard_restore_terminal();
