#include "muro-host/preview/preview_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "muro-host/rules/staged_program.h"
#include "muro-host/run/signal_guard.h"
#include "muro-host/text/text_file.h"

namespace {

// A report is one byte for the kind, then the preview's text.
constexpr char REPORT_LINE = 'L';
constexpr char REPORT_FAULT = 'F';
// How long the helpers told to end get before they are killed outright.
constexpr int STOP_GRACE_MS = 200;

long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// In the helper: what muro-host guarded belongs to the parent (its child,
// its helpers, its terminal, its file, its staged program, a filter's
// output), so the guard forgets it, and the helper keeps no descriptor but
// its report and the staged folder that `program` is started through: not
// the parent's link, its terminal or the other helpers' reports.
void become_helper(int report_fd, const std::string& program) {
  guard_become_helper();
  signal(SIGWINCH, SIG_DFL);
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
  }
  int kept[] = {report_fd, staged_folder_descriptor(program.c_str())};
  if (kept[0] > kept[1]) std::swap(kept[0], kept[1]);
  unsigned from = 3;
  for (int fd : kept) {
    if (fd < static_cast<int>(from)) continue;
    if (fd > static_cast<int>(from)) close_range(from, static_cast<unsigned>(fd) - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  close_range(from, UINT_MAX, 0);
}

[[noreturn]] void run_helper(int report_fd, const std::string& program, const std::string& sample,
                             int rule) {
  RulePreview preview = preview_rule(program, sample, rule);
  if (preview.kind != PREVIEW_NONE) {
    std::string report(1, preview.kind == PREVIEW_FAULT ? REPORT_FAULT : REPORT_LINE);
    report += preview.text;
    write_all(report_fd, report.data(), report.size());
  }
  // _exit: the parent's buffered output and its exit handlers are not the
  // helper's to run.
  _exit(0);
}

pid_t start_helper(int report_fd, int parent_end, const std::string& program,
                   const std::string& sample, int rule) {
  // A signal between the fork and become_helper would act on the parent's
  // guarded state; held off, it comes once the helper has its own.
  SignalsHeld held;
  pid_t pid = fork();
  if (pid == 0) {
    close(parent_end);
    become_helper(report_fd, program);
    sigprocmask(SIG_SETMASK, &held.saved, nullptr);
    run_helper(report_fd, program, sample, rule);
  }
  if (pid > 0 && !guard_add_helper(pid)) {  // one that a signal would not end is not run
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

RulePreview read_report(const std::string& report) {
  RulePreview preview;
  if (report.empty()) return preview;
  if (report[0] == REPORT_LINE) preview.kind = PREVIEW_LINE;
  else if (report[0] == REPORT_FAULT) preview.kind = PREVIEW_FAULT;
  else return preview;
  preview.text = report.substr(1);
  return preview;
}

void close_report(PreviewHelper* helper) {
  if (helper->fd >= 0) close(helper->fd);
  helper->fd = -1;
}

bool reap(PreviewHelper* helper, int options) {
  if (helper->pid <= 0) return true;
  SignalsHeld held;  // the guard forgets it before its pid can name another process
  int status;
  pid_t r;
  do r = waitpid(helper->pid, &status, options);
  while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  guard_drop_helper(helper->pid);
  helper->pid = 0;
  return true;
}

// Reads what helper's report holds now; true once it is all in (the
// helper closed it by ending).
bool read_available(PreviewHelper* helper) {
  char chunk[4096];
  for (;;) {
    ssize_t n = read(helper->fd, chunk, sizeof chunk);
    if (n > 0) {
      helper->report.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
  }
}

}  // namespace

void start_previews(PreviewRunner* runner, const std::string& program, const std::string& sample,
                    int rules) {
  runner->helpers.clear();
  runner->previews.assign(static_cast<std::size_t>(std::max(rules, 0)), RulePreview{});
  runner->deadline_ms = now_ms() + PREVIEW_BOUND_MS;
  for (int rule = 1; rule <= rules; ++rule) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) continue;
    pid_t pid = start_helper(ends[1], ends[0], program, sample, rule);
    close(ends[1]);
    if (pid < 0) {
      close(ends[0]);
      continue;
    }
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    runner->helpers.push_back({rule, pid, ends[0], {}});
  }
}

void watch_previews(const PreviewRunner& runner, std::vector<pollfd>* watch) {
  for (const PreviewHelper& helper : runner.helpers)
    if (helper.fd >= 0) watch->push_back({helper.fd, POLLIN, 0});
}

int previews_wait_ms(const PreviewRunner& runner) {
  if (previews_done(runner)) return -1;
  return static_cast<int>(std::max(runner.deadline_ms - now_ms(), 0L));
}

bool collect_previews(PreviewRunner* runner) {
  bool changed = false;
  bool overdue = now_ms() >= runner->deadline_ms;
  for (PreviewHelper& helper : runner->helpers) {
    if (helper.fd < 0) continue;
    if (read_available(&helper)) {
      close_report(&helper);
      runner->previews[helper.rule - 1] = read_report(helper.report);
      reap(&helper, 0);  // it has closed its report, so it is ending
      changed = true;
    } else if (overdue) {
      close_report(&helper);
      // Its guard ends the program it runs, then the helper.
      kill(helper.pid, SIGTERM);
      changed = true;
    }
  }
  for (PreviewHelper& helper : runner->helpers) reap(&helper, WNOHANG);
  return changed;
}

bool previews_done(const PreviewRunner& runner) {
  return std::none_of(runner.helpers.begin(), runner.helpers.end(),
                      [](const PreviewHelper& helper) { return helper.fd >= 0; });
}

void stop_previews(PreviewRunner* runner) {
  for (PreviewHelper& helper : runner->helpers) {
    close_report(&helper);
    if (helper.pid > 0) kill(helper.pid, SIGTERM);
  }
  // A helper ends at once on SIGTERM, unless the signal finds it where it
  // is held off; the grace covers that, then SIGKILL.
  long give_up = now_ms() + STOP_GRACE_MS;
  for (PreviewHelper& helper : runner->helpers) {
    while (!reap(&helper, WNOHANG) && now_ms() < give_up) {
      timespec step = {0, 1000 * 1000};
      nanosleep(&step, nullptr);
    }
    if (helper.pid > 0) kill(helper.pid, SIGKILL);
    reap(&helper, 0);
  }
}

std::vector<RulePreview> run_previews(const std::string& program, const std::string& sample,
                                      int rules) {
  PreviewRunner runner;
  start_previews(&runner, program, sample, rules);
  while (!previews_done(runner)) {
    std::vector<pollfd> watch;
    watch_previews(runner, &watch);
    int ready = poll(watch.data(), watch.size(), previews_wait_ms(runner));
    if (ready < 0 && errno != EINTR) break;
    collect_previews(&runner);
  }
  stop_previews(&runner);
  return runner.previews;
}
