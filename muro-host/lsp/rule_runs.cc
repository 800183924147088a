#include "muro-host/lsp/rule_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "muro-host/base/io.h"
#include "muro-host/base/signal_guard.h"

namespace {

// A report: a kind byte, then lines ended by LF: for a conversion the
// lines; for a fault its line number, its word, then the lines as it left
// them; for a failure the reason.
constexpr char REPORT_CONVERTED = 'C';
constexpr char REPORT_FAULTED = 'F';
constexpr char REPORT_FAILED = 'X';
// More than any text muro-host holds, twice over (the lines as converted
// and as a fault left them are never both sent).
constexpr std::size_t REPORT_MAX = std::size_t{64} << 20;

std::vector<std::string> split_lines(const std::string& text, std::size_t from) {
  std::vector<std::string> lines;
  while (from < text.size()) {
    std::size_t lf = text.find('\n', from);
    if (lf == std::string::npos) return {};
    lines.push_back(text.substr(from, lf - from));
    from = lf + 1;
  }
  return lines;
}

struct Helper {
  pid_t pid = -1;
  int fd = -1;
  std::string report;
};

// In the helper: nothing of the client's streams, the guard's state its own.
[[noreturn]] void be_helper(int report_fd, const std::string& program, const std::string& rules_path,
                            const std::string& text, int rule) {
  guard_become_helper();
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
  }
  std::string report = run_report(run_rule(program, rules_path, text, rule));
  write_all(report_fd, report.data(), report.size());
  _exit(0);
}

Helper start_helper(const std::string& program, const std::string& rules_path, const std::string& text, int rule) {
  Helper helper;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return helper;
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  SignalsHeld held;  // a signal between the fork and be_helper would act on the server's state
  pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    sigprocmask(SIG_SETMASK, &held.saved, nullptr);
    be_helper(ends[1], program, rules_path, text, rule);
  }
  close(ends[1]);
  if (pid < 0 || !guard_add_helper(pid)) {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(ends[0]);
    return helper;
  }
  helper.pid = pid;
  helper.fd = ends[0];
  return helper;
}

void reap(Helper* helper) {
  SignalsHeld held;  // the guard forgets it before its pid can name another process
  while (waitpid(helper->pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  guard_drop_helper(helper->pid);
  helper->pid = -1;
}

}  // namespace

std::string run_report(const RuleRun& run) {
  std::string report;
  auto add_lines = [&](const std::vector<std::string>& lines) {
    for (const std::string& line : lines) report += line + '\n';
  };
  switch (run.end) {
    case RULE_RUN_CONVERTED:
      report = REPORT_CONVERTED;
      add_lines(run.lines);
      break;
    case RULE_RUN_FAULTED:
      report = REPORT_FAULTED + std::to_string(run.fault_line) + '\n' + run.fault + '\n';
      add_lines(run.partial);
      break;
    case RULE_RUN_FAILED:
      report = REPORT_FAILED + run.reason + '\n';
      break;
  }
  return report;
}

bool read_run_report(const std::string& report, RuleRun* run) {
  if (report.empty()) return false;
  std::vector<std::string> lines = split_lines(report, 1);
  if (report.size() > 1 && lines.empty()) return false;
  switch (report[0]) {
    case REPORT_CONVERTED:
      run->end = RULE_RUN_CONVERTED;
      run->lines = std::move(lines);
      return true;
    case REPORT_FAULTED: {
      if (lines.size() < 2) return false;
      run->end = RULE_RUN_FAULTED;
      run->fault_line = std::atoi(lines[0].c_str());
      run->fault = lines[1];
      run->partial.assign(lines.begin() + 2, lines.end());
      return true;
    }
    case REPORT_FAILED:
      if (lines.size() != 1) return false;
      run->end = RULE_RUN_FAILED;
      run->reason = lines[0];
      return true;
  }
  return false;
}

std::vector<RuleRun> run_rules(const std::string& program, const std::string& rules_path, const std::string& text,
                               int rules) {
  std::vector<RuleRun> runs(static_cast<std::size_t>(rules > 0 ? rules : 0));
  std::vector<Helper> helpers;
  for (int rule = 1; rule <= rules; ++rule) helpers.push_back(start_helper(program, rules_path, text, rule));
  // Each helper's run has its own bound (a silent program is ended), so
  // every report comes to its end.
  while (true) {
    std::vector<pollfd> watch;
    for (const Helper& helper : helpers)
      if (helper.fd >= 0) watch.push_back({helper.fd, POLLIN, 0});
    if (watch.empty()) break;
    if (poll(watch.data(), watch.size(), -1) < 0 && errno != EINTR) break;
    for (Helper& helper : helpers) {
      if (helper.fd < 0) continue;
      ReadEnd end = read_all(helper.fd, &helper.report, REPORT_MAX);
      if (end != READ_NOTHING_NOW) {
        close(helper.fd);
        helper.fd = -1;
      }
    }
  }
  for (std::size_t i = 0; i < helpers.size(); ++i) {
    Helper& helper = helpers[i];
    if (helper.fd >= 0) close(helper.fd);
    if (helper.pid > 0) {
      reap(&helper);
      if (!read_run_report(helper.report, &runs[i])) runs[i].reason = "the rule's run ended without a result";
    } else {
      runs[i] = run_rule(program, rules_path, text, static_cast<int>(i) + 1);
    }
  }
  return runs;
}
