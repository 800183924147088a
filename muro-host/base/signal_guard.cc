#include "muro-host/base/signal_guard.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "muro-host/base/io.h"
#include "muro-host/base/program_process.h"
#include "muro-host/base/say.h"

namespace {

// Everything the handler reads lives in plain static storage and is set
// before it can be needed; what changes while a signal may come is atomic.
constexpr std::size_t SUBJECT_MAX = 512;
char guard_subject[SUBJECT_MAX];
volatile sig_atomic_t guard_child = 0;
// Set while guard_spawn starts a child, whose pid the guard does not know
// yet. The spawning thread holds the signals off; a handler on another
// thread (the one reading the text) waits for the pid.
std::atomic<bool> spawning{false};
volatile sig_atomic_t terminal_fd = -1;
volatile sig_atomic_t terminal_out_fd = -1;
termios terminal_saved;
constexpr std::size_t SCREEN_ERASE_MAX = 64;
char screen_erase[SCREEN_ERASE_MAX];
volatile sig_atomic_t screen_erase_size = 0;
char temporary_path[PATH_MAX];
volatile sig_atomic_t temporary_set = 0;
std::atomic<const char*> fallback_bytes{nullptr};
std::atomic<std::size_t> fallback_size{0};
std::atomic<int> fallback_rest_fd{-1};
volatile sig_atomic_t output_started = 0;
// The cleanups of the layers above: `run` set last and cleared first, so
// that the handler never calls one with another's data.
struct CleanupSlot {
  std::atomic<GuardCleanup> run{nullptr};
  std::atomic<const void*> data{nullptr};
};
CleanupSlot cleanups[GUARD_CLEANUPS_MAX];
// The preview helpers, each the leader of a process group that holds the
// program it runs; 0: a free place.
std::atomic<pid_t> helpers[GUARD_HELPERS_MAX];
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<const char*>::is_always_lock_free &&
              std::atomic<GuardCleanup>::is_always_lock_free && std::atomic<const void*>::is_always_lock_free &&
              std::atomic<std::size_t>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

// The signals whose default is to end the process and that the handler
// catches; the faults (SIGSEGV, SIGBUS, SIGFPE, SIGABRT) are left alone, as
// nothing is to be trusted after one.
constexpr int GUARDED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                                   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
// Ignored by muro-host, so that the call that meets one fails with an error
// it reports: a write to a closed peer (EPIPE), a write past the file-size
// limit (EFBIG).
constexpr int IGNORED_SIGNALS[] = {SIGPIPE, SIGXFSZ};
// What muro-host found at guard_install, for the programs it starts: each
// of those signals ignored or not, by signal number, and the signal mask.
bool ignored_at_start[NSIG];
sigset_t mask_at_start;
bool installed = false;
// guard_hold_signals holds them for the rest of a run; the next run
// (guard_install again) lets them through as they were before.
bool held_for_the_run = false;
sigset_t mask_before_hold;

template <typename Each>
void for_each_inherited(Each each) {
  for (int sig : GUARDED_SIGNALS) each(sig);
  for (int sig : IGNORED_SIGNALS) each(sig);
}

sigset_t guarded_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : GUARDED_SIGNALS) sigaddset(&set, sig);
  return set;
}

const char* signal_words(int sig) {
  switch (sig) {
    case SIGINT: return "interrupted";
    case SIGTERM: return "terminated";
    case SIGHUP: return "hung up";
    case SIGQUIT: return "quit";
    case SIGUSR1: return "ended by SIGUSR1";
    case SIGUSR2: return "ended by SIGUSR2";
    case SIGALRM: return "ended by an alarm (SIGALRM)";
    case SIGVTALRM: return "ended by a virtual timer (SIGVTALRM)";
    case SIGPROF: return "ended by a profiling timer (SIGPROF)";
    case SIGXCPU: return "past its CPU time limit (SIGXCPU)";
  }
  return "ended by a signal";
}

// What the handler writes: nothing is to be done about a write that fails.
void write_quietly(int fd, const char* bytes, std::size_t size) { (void)write_all(fd, bytes, size); }

void write_text(int fd, const char* text) { write_quietly(fd, text, std::strlen(text)); }

void on_signal(int sig) {
  int saved_errno = errno;
  guard_restore_terminal();
  while (spawning.load(std::memory_order_acquire)) {
  }
  if (guard_child > 0) kill(static_cast<pid_t>(guard_child), SIGKILL);
  // A helper's group holds the program it runs, and whatever that started.
  for (const std::atomic<pid_t>& helper : helpers) {
    pid_t pid = helper.load(std::memory_order_acquire);
    if (pid <= 0) continue;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);  // in case it had no group of its own
  }
  if (temporary_set) unlink(temporary_path);
  // The child is killed, not yet gone: a running program's file can still
  // be unlinked, and the rest of the process goes with it.
  for (const CleanupSlot& slot : cleanups)
    if (GuardCleanup run = slot.run.load(std::memory_order_acquire)) run(slot.data.load(std::memory_order_acquire));
  const char* fallback = fallback_bytes.load(std::memory_order_acquire);
  if (!output_started) {
    if (fallback) write_quietly(STDOUT_FILENO, fallback, fallback_size.load(std::memory_order_acquire));
    int rest = fallback_rest_fd.load(std::memory_order_acquire);
    char chunk[4096];
    for (ssize_t n; rest >= 0 && (n = read(rest, chunk, sizeof chunk)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      write_quietly(STDOUT_FILENO, chunk, static_cast<std::size_t>(n));
    }
  }
  write_text(STDERR_FILENO, HOST_LINE_PREFIX);
  write_text(STDERR_FILENO, signal_words(sig));
  if (guard_subject[0]) {
    write_text(STDERR_FILENO, "; ");
    write_text(STDERR_FILENO, guard_subject);
    write_text(STDERR_FILENO, " left as it was");
  }
  write_text(STDERR_FILENO, "\n");
  errno = saved_errno;
  signal(sig, SIG_DFL);
  raise(sig);
}

// The start state of a program: what muro-host found at guard_install, or
// else its own mask at the start (`mask_now`). A signal ignored at the
// start stays ignored through the exec; the others return to their default.
void set_start_state(ProgramStart* start, const sigset_t& mask_now) {
  sigemptyset(&start->defaults);
  if (installed)
    for_each_inherited([&](int sig) {
      if (!ignored_at_start[sig]) sigaddset(&start->defaults, sig);
    });
  start->mask = installed ? mask_at_start : mask_now;
}

}  // namespace

void guard_install(const char* subject) {
  if (installed) {
    {
      SignalsHeld held;  // the handler never reads a subject half-copied
      std::strncpy(guard_subject, subject, SUBJECT_MAX - 1);
    }
    // Another run in the same process: nothing of the last one is owed or
    // held any more.
    guard_set_fallback_output(nullptr, 0);
    guard_set_fallback_rest(-1);
    output_started = 0;
    if (held_for_the_run) sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
    held_for_the_run = false;
    return;
  }
  // The signals held while the subject is copied and each disposition is
  // set, one call each that also tells what it was: a signal found ignored
  // gets its SIG_IGN back before any can be handled, and one that came
  // meanwhile is then dropped, as it would have been.
  SignalsHeld held;
  std::strncpy(guard_subject, subject, SUBJECT_MAX - 1);
  mask_at_start = held.saved;
  struct sigaction action = {};
  action.sa_handler = on_signal;
  action.sa_mask = guarded_set();
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  for (int sig : GUARDED_SIGNALS) {
    struct sigaction found = {};
    sigaction(sig, &action, &found);
    ignored_at_start[sig] = found.sa_handler == SIG_IGN;
    if (ignored_at_start[sig]) sigaction(sig, &found, nullptr);
  }
  for (int sig : IGNORED_SIGNALS) {
    struct sigaction found = {};
    sigaction(sig, &ignore, &found);
    ignored_at_start[sig] = found.sa_handler == SIG_IGN;
  }
  installed = true;
}

int guard_spawn(pid_t* pid, const char* path, const ChildDescriptors& descriptors, char* const argv[],
                char* const envp[], bool start_here) {
  sigset_t held = guarded_set(), saved;
  sigprocmask(SIG_BLOCK, &held, &saved);
  ProgramStart start;
  start.path = path;
  start.argv = argv;
  start.envp = envp;
  start.descriptors = descriptors;
  start.start_here = start_here;
  set_start_state(&start, saved);
  // Every signal, until the new process has set its own: none is handled
  // there with muro-host's handlers.
  sigset_t all, guarded_only;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &guarded_only);
  spawning.store(true, std::memory_order_release);
  int failure = start_program_process(start, pid);
  sigprocmask(SIG_SETMASK, &guarded_only, nullptr);
  if (failure == 0) guard_child = *pid;
  spawning.store(false, std::memory_order_release);
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  return failure;
}

void guard_hold_signals() {
  sigset_t held = guarded_set(), before;
  sigprocmask(SIG_BLOCK, &held, &before);
  if (!held_for_the_run) mask_before_hold = before;
  held_for_the_run = true;
}

SignalsHeld::SignalsHeld() {
  sigset_t held = guarded_set();
  sigprocmask(SIG_BLOCK, &held, &saved);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved, nullptr); }

void guard_set_child(pid_t pid) { guard_child = pid; }

bool guard_add_helper(pid_t pid) {
  setpgid(pid, pid);  // as the helper does, whichever comes first
  for (std::atomic<pid_t>& helper : helpers) {
    pid_t free = 0;
    if (helper.compare_exchange_strong(free, pid, std::memory_order_acq_rel)) return true;
  }
  return false;
}

void guard_drop_helper(pid_t pid) {
  for (std::atomic<pid_t>& helper : helpers) {
    pid_t known = pid;
    helper.compare_exchange_strong(known, 0, std::memory_order_acq_rel);
  }
}

void guard_become_helper() {
  setpgid(0, 0);
  guard_child = 0;
  guard_clear_terminal();
  guard_set_temporary(nullptr);
  for (int slot = 0; slot < static_cast<int>(GUARD_CLEANUPS_MAX); ++slot) guard_drop_cleanup(slot);
  guard_set_fallback_output(nullptr, 0);
  guard_set_fallback_rest(-1);
  for (std::atomic<pid_t>& helper : helpers) helper.store(0, std::memory_order_release);
}

void guard_set_terminal(int fd, int out_fd, const termios& saved) {
  terminal_saved = saved;
  terminal_out_fd = out_fd;
  terminal_fd = fd;
}

void guard_clear_terminal() { terminal_fd = -1; }

void guard_restore_terminal() {
  int fd = terminal_fd;
  if (fd < 0) return;
  terminal_fd = -1;
  // The list goes before the settings come back, so that a message after
  // it does not land among its lines.
  int out_fd = terminal_out_fd;
  write_quietly(out_fd, screen_erase, static_cast<std::size_t>(screen_erase_size));
  screen_erase_size = 0;
  tcsetattr(fd, TCSAFLUSH, &terminal_saved);
  write_text(out_fd, "\x1b[?25h");  // the pick-list hides the cursor
}

void guard_set_screen_erase(const char* bytes) {
  SignalsHeld held;
  screen_erase_size = 0;
  std::size_t size = bytes ? std::strlen(bytes) : 0;
  if (size > SCREEN_ERASE_MAX) return;
  std::memcpy(screen_erase, bytes, size);
  screen_erase_size = static_cast<sig_atomic_t>(size);
}

void guard_set_temporary(const char* path) {
  temporary_set = 0;
  if (!path || std::strlen(path) >= sizeof temporary_path) return;
  std::memcpy(temporary_path, path, std::strlen(path) + 1);
  temporary_set = 1;
}

int guard_add_cleanup(GuardCleanup run, const void* data) {
  SignalsHeld held;  // a free slot is taken whole before the handler can see it
  for (std::size_t i = 0; i < GUARD_CLEANUPS_MAX; ++i) {
    CleanupSlot& slot = cleanups[i];
    if (slot.run.load(std::memory_order_acquire) || slot.data.load(std::memory_order_acquire)) continue;
    slot.data.store(data, std::memory_order_release);
    slot.run.store(run, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void guard_drop_cleanup(int slot) {
  if (slot < 0 || slot >= static_cast<int>(GUARD_CLEANUPS_MAX)) return;
  cleanups[slot].run.store(nullptr, std::memory_order_release);
  cleanups[slot].data.store(nullptr, std::memory_order_release);
}

void guard_set_fallback_output(const char* bytes, std::size_t size) {
  // The place and the size change together, as the handler reads them.
  SignalsHeld held;
  fallback_bytes.store(bytes, std::memory_order_release);
  fallback_size.store(size, std::memory_order_release);
}

void guard_grow_fallback_output(std::size_t size) {
  fallback_size.store(size, std::memory_order_release);
}

void guard_set_fallback_rest(int fd) { fallback_rest_fd.store(fd, std::memory_order_release); }

void guard_output_started() { output_started = 1; }
