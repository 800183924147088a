// What must be undone when a signal (Ctrl-C, kill, a closed terminal) ends
// muro-host: the terminal's settings, the child, a half-written temporary
// file, and, in filter mode, the text that standard output still owes.
// The handler only uses async-signal-safe calls, then ends muro-host by the
// same signal so that its caller sees what happened.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>

// Catches SIGINT, SIGTERM, SIGHUP and SIGQUIT, and ignores SIGPIPE (a write
// to a closed peer is reported as EPIPE instead). `subject` names the text
// in the message ("notes.txt", or "standard input").
void guard_install(const char* subject);

void guard_set_child(pid_t pid);  // 0: no child to end
// Settings to put back on terminal `fd` (the cursor, hidden by the pick-list,
// is shown again on standard output); guard_clear_terminal when they are back.
void guard_set_terminal(int fd, const termios& saved);
void guard_clear_terminal();
// A temporary file to remove (copied; at most PATH_MAX bytes); nullptr clears.
void guard_set_temporary(const char* path);
// Filter mode: bytes to write to standard output if muro-host is ended
// before its own output began (the caller keeps them alive), and the call
// that says the output has begun.
void guard_set_fallback_output(const char* bytes, std::size_t size);
void guard_output_started();

// Holds the guarded signals off for the rest of the run: from the moment the
// result is being written, finishing it whole beats stopping half-way.
void guard_hold_signals();

// Puts the terminal back as guard_set_terminal saved it, if it is not back
// yet; safe in a signal handler.
void guard_restore_terminal();
