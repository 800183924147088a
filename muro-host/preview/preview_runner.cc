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

#include "host/line_limits.h"
#include "muro-host/base/clock.h"
#include "muro-host/base/exit_status.h"
#include "muro-host/base/io.h"
#include "muro-host/base/signal_guard.h"
#include "muro-host/base/user_locale.h"
#include "muro-host/preview/preview_failure.h"
#include "muro-host/rules/program_path.h"
#include "muro-host/rules/staged_program.h"

namespace {

// A report is one byte for the kind, then the preview's text; a failure's
// is its PreviewFailure in a byte, its word, a line break and its reason.
constexpr char REPORT_LINE = 'L';
constexpr char REPORT_FAULT = 'F';
constexpr char REPORT_FAILED = 'X';
static_assert(PREVIEW_REPORT_MAX >= 1 + LINE_TEXT_MAX, "a report holds the longest line");
// How long the helpers told to end get before they are killed outright.
constexpr int STOP_GRACE_MS = 200;

// In the helper: what muro-host guarded belongs to the parent (its child,
// its helpers, its terminal, its file, its staged program, a filter's
// output), so the guard forgets it, and the helper keeps no descriptor but
// its report, the program's output (which stands for its standard output
// and error) and the staged folder that `program` is started through: not
// the parent's link, its terminal or the other helpers' ends.
void become_helper(int report_fd, int output_fd, const std::string& program) {
  guard_become_helper();
  signal(SIGWINCH, SIG_DFL);
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
  dup2(output_fd, STDOUT_FILENO);
  dup2(output_fd, STDERR_FILENO);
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

std::string report_of(const RulePreview& preview) {
  switch (preview.kind) {
    case PREVIEW_LINE: return REPORT_LINE + preview.text;
    case PREVIEW_FAULT: return std::string(1, REPORT_FAULT);
    case PREVIEW_FAILED:
    case PREVIEW_NONE: break;
  }
  std::string report = {REPORT_FAILED, static_cast<char>(preview.failure)};
  report += preview.text + "\n" + preview.reason;
  if (report.size() > PREVIEW_REPORT_MAX) report.resize(PREVIEW_REPORT_MAX);
  return report;
}

[[noreturn]] void run_helper(int report_fd, const std::string& program, const std::string& sample,
                             int rule) {
  std::string report = report_of(preview_rule(program, sample, rule));
  write_all(report_fd, report.data(), report.size());
  // _exit: the parent's buffered output and its exit handlers are not the
  // helper's to run.
  _exit(0);
}

pid_t start_helper(int report_fd, int output_fd, const std::string& program, const std::string& sample,
                   int rule) {
  // A signal between the fork and become_helper would act on the parent's
  // guarded state; held off, it comes once the helper has its own.
  SignalsHeld held;
  pid_t pid = fork();
  if (pid == 0) {
    become_helper(report_fd, output_fd, program);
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

RulePreview read_report(const std::string& report, const std::string& output, const std::string& name) {
  RulePreview preview;
  if (report.empty()) return preview_failed(PREVIEW_BROKEN, 0, "the preview helper ended without a result");
  if (report[0] == REPORT_LINE) {
    preview.kind = PREVIEW_LINE;
    preview.text = report.substr(1);
  } else if (report[0] == REPORT_FAULT) {
    preview.text = fault_word(output);
    if (preview.text.empty())
      return preview_failed(PREVIEW_STATUS, PROGRAM_FAULT_STATUS,
                            name + " ended with status " + std::to_string(PROGRAM_FAULT_STATUS) +
                                " without a fault line");
    preview.kind = PREVIEW_FAULT;
  } else if (report[0] == REPORT_FAILED && report.size() >= 2 && report[1] > PREVIEW_DID_NOT_FAIL &&
             report[1] <= PREVIEW_BROKEN) {
    std::size_t words_end = report.find('\n', 2);
    preview.kind = PREVIEW_FAILED;
    preview.failure = static_cast<PreviewFailure>(report[1]);
    preview.text = report.substr(2, words_end - 2);
    preview.reason = words_end == std::string::npos ? "" : report.substr(words_end + 1);
  } else {
    return preview_failed(PREVIEW_BROKEN, 0, "the preview helper sent a report that is not one");
  }
  return preview;
}

// A pipe from a helper: the read end the parent's alone (close-on-exec,
// closed in the helper by become_helper) and read without waiting; the
// write end blocks, as a program expects of its output.
bool parent_reads(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  return true;
}

void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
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

// Takes in what the program wrote; false when it passed the bound. At its
// end (helper and program gone) the output is closed.
bool take_output(PreviewHelper* helper) {
  if (helper->output_fd < 0) return true;
  ReadEnd state = read_all(helper->output_fd, &helper->output, PREVIEW_OUTPUT_MAX);
  if (state == READ_AT_END || state == READ_FAILED) close_fd(&helper->output_fd);
  return state != READ_PAST_MOST;
}

// Ends a helper whose preview is given up: its guard ends the program it
// runs, then the helper. Nothing more is read from either.
void give_up(PreviewRunner* runner, PreviewHelper* helper, RulePreview preview) {
  close_fd(&helper->fd);
  close_fd(&helper->output_fd);
  if (helper->pid > 0) kill(helper->pid, SIGTERM);
  runner->previews[helper->rule - 1] = std::move(preview);
}

// Takes in what one helper and its program sent; true when its preview came
// in or was given up.
bool collect_helper(PreviewRunner* runner, PreviewHelper* helper, bool overdue) {
  const std::string& name = runner->program_name;
  auto flooded = [&] {
    give_up(runner, helper,
            preview_failed(PREVIEW_FLOODED, 0,
                           name + " wrote more than " + std::to_string(PREVIEW_OUTPUT_MAX) +
                               " bytes of output; ended it"));
    return true;
  };
  if (!take_output(helper)) return flooded();
  switch (read_all(helper->fd, &helper->report, PREVIEW_REPORT_MAX)) {
    case READ_PAST_MOST:
      give_up(runner, helper,
              preview_failed(PREVIEW_BROKEN, 0,
                             "the preview helper sent more than " + std::to_string(PREVIEW_REPORT_MAX) +
                                 " bytes; ended it"));
      return true;
    case READ_AT_END:
    case READ_FAILED:
      // The helper has ended, and the program before it, so all the program
      // wrote is in the pipe; a process it left behind may still hold it.
      close_fd(&helper->fd);
      if (!take_output(helper)) return flooded();
      close_fd(&helper->output_fd);
      runner->previews[helper->rule - 1] = read_report(helper->report, helper->output, name);
      reap(helper, 0);
      return true;
    case READ_NOTHING_NOW:
      break;
  }
  if (!overdue) return false;
  give_up(runner, helper, silent_preview(name));
  return true;
}

}  // namespace

void start_previews(PreviewRunner* runner, const std::string& program, const std::string& sample,
                    int rules, int first) {
  runner->helpers.clear();
  runner->previews.assign(static_cast<std::size_t>(std::max(rules, 0)), RulePreview{});
  runner->program_name = program_label(program);
  runner->deadline_ms = now_ms() + PREVIEW_BOUND_MS;
  for (int rule = std::max(first, 1); rule <= rules; ++rule) {
    int report[2] = {-1, -1}, output[2] = {-1, -1};
    pid_t pid = -1;
    if (parent_reads(report) && parent_reads(output))
      pid = start_helper(report[1], output[1], program, sample, rule);
    int failure = errno;
    for (int fd : {report[1], output[1]})
      if (fd >= 0) close(fd);
    if (pid < 0) {
      for (int fd : {report[0], output[0]})
        if (fd >= 0) close(fd);
      runner->previews[rule - 1] = preview_failed(
          PREVIEW_BROKEN, 0, std::string("cannot start a preview helper: ") + system_error_text(failure));
      continue;
    }
    runner->helpers.push_back({rule, pid, report[0], output[0], {}, {}});
  }
}

void watch_previews(const PreviewRunner& runner, std::vector<pollfd>* watch) {
  for (const PreviewHelper& helper : runner.helpers) {
    if (helper.fd < 0) continue;
    watch->push_back({helper.fd, POLLIN, 0});
    if (helper.output_fd >= 0) watch->push_back({helper.output_fd, POLLIN, 0});
  }
}

int previews_wait_ms(const PreviewRunner& runner) {
  if (previews_done(runner)) return -1;
  return static_cast<int>(std::max(runner.deadline_ms - now_ms(), 0L));
}

bool collect_previews(PreviewRunner* runner) {
  bool changed = false;
  bool overdue = now_ms() >= runner->deadline_ms;
  for (PreviewHelper& helper : runner->helpers)
    if (helper.fd >= 0 && collect_helper(runner, &helper, overdue)) changed = true;
  for (PreviewHelper& helper : runner->helpers) reap(&helper, WNOHANG);
  return changed;
}

bool previews_done(const PreviewRunner& runner) {
  return std::none_of(runner.helpers.begin(), runner.helpers.end(),
                      [](const PreviewHelper& helper) { return helper.fd >= 0; });
}

void stop_previews(PreviewRunner* runner) {
  for (PreviewHelper& helper : runner->helpers) {
    close_fd(&helper.fd);
    close_fd(&helper.output_fd);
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
                                      int rules, int first) {
  PreviewRunner runner;
  start_previews(&runner, program, sample, rules, first);
  while (!previews_done(runner)) {
    std::vector<pollfd> watch;
    watch_previews(runner, &watch);
    int ready = poll(watch.data(), watch.size(), previews_wait_ms(runner));
    if (ready < 0 && errno != EINTR) break;
    collect_previews(&runner);
  }
  int failure = errno;
  stop_previews(&runner);
  for (std::size_t i = static_cast<std::size_t>(std::max(first, 1)) - 1; i < runner.previews.size(); ++i)
    if (RulePreview& preview = runner.previews[i]; preview.kind == PREVIEW_NONE)
      preview = preview_failed(PREVIEW_BROKEN, 0,
                               std::string("cannot wait for the previews: ") + system_error_text(failure));
  return runner.previews;
}
