/*
 * Undoes a run's outside effects when a signal ends the process. The guard_set_ functions record
 * in static storage what is at stake, and on_signal reads it back, so each record has to be
 * complete before the flag or value that announces it. guard_install comes first, since until then
 * the signals keep their earlier handling.
 */
#include "muro-host/run/signal_guard.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "muro-host/cli/say.h"

namespace {

// Everything the handler reads lives in plain static storage and is set
// before it can be needed.
constexpr std::size_t SUBJECT_MAX = 512;
char guard_subject[SUBJECT_MAX];
volatile sig_atomic_t guard_child = 0;
volatile sig_atomic_t terminal_fd = -1;
termios terminal_saved;
char temporary_path[PATH_MAX];
volatile sig_atomic_t temporary_set = 0;
const char* fallback_bytes = nullptr;
std::size_t fallback_size = 0;
volatile sig_atomic_t output_started = 0;

const int GUARDED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

const char* signal_words(int sig) {
  switch (sig) {
    case SIGINT: return "interrupted";
    case SIGTERM: return "terminated";
    case SIGHUP: return "hung up";
    case SIGQUIT: return "quit";
  }
  return "ended by a signal";
}

void write_quietly(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void write_text(int fd, const char* text) { write_quietly(fd, text, std::strlen(text)); }

void on_signal(int sig) {
  int saved_errno = errno;
  guard_restore_terminal();
  // Only a positive pid is killed: kill with 0 would strike the whole process group.
  if (guard_child > 0) kill(static_cast<pid_t>(guard_child), SIGKILL);
  if (temporary_set) unlink(temporary_path);
  // Once output has begun, adding the input would mix the two texts.
  if (fallback_bytes && !output_started) write_quietly(STDOUT_FILENO, fallback_bytes, fallback_size);
  write_text(STDERR_FILENO, HOST_LINE_PREFIX);
  write_text(STDERR_FILENO, signal_words(sig));
  write_text(STDERR_FILENO, "; ");
  write_text(STDERR_FILENO, guard_subject);
  write_text(STDERR_FILENO, " left as it was\n");
  errno = saved_errno;
  // The signal is blocked while its handler runs, so the raised one stays pending and ends the
  // process by default action on return.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void guard_install(const char* subject) {
  // Static storage starts zeroed and the last byte is never written, so a subject of 600 bytes is
  // cut to 511 and still terminated.
  std::strncpy(guard_subject, subject, SUBJECT_MAX - 1);
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // Blocks the other guarded signals during the handler, so a second one cannot interrupt the
  // cleanup.
  for (int sig : GUARDED_SIGNALS) sigaddset(&action.sa_mask, sig);
  for (int sig : GUARDED_SIGNALS) sigaction(sig, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void guard_hold_signals() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : GUARDED_SIGNALS) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, nullptr);
}

void guard_set_child(pid_t pid) { guard_child = pid; }

void guard_set_terminal(int fd, const termios& saved) {
  terminal_saved = saved;
  terminal_fd = fd;
}

void guard_clear_terminal() { terminal_fd = -1; }

void guard_restore_terminal() {
  int fd = terminal_fd;
  if (fd < 0) return;
  // Cleared first, so that a repeated call does nothing.
  terminal_fd = -1;
  tcsetattr(fd, TCSAFLUSH, &terminal_saved);
  write_text(STDOUT_FILENO, "\x1b[?25h");  // the pick-list hides the cursor
}

void guard_set_temporary(const char* path) {
  // Cleared while the path changes, so the handler never unlinks a half-copied name.
  temporary_set = 0;
  if (!path || std::strlen(path) >= sizeof temporary_path) return;
  std::memcpy(temporary_path, path, std::strlen(path) + 1);
  temporary_set = 1;
}

void guard_set_fallback_output(const char* bytes, std::size_t size) {
  fallback_bytes = bytes;
  fallback_size = size;
}

void guard_output_started() { output_started = 1; }
