#include "muro-host/lsp/rule_run.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "muro-host/base/exit_status.h"
#include "muro-host/base/io.h"
#include "muro-host/base/user_locale.h"
#include "muro-host/preview/rule_preview.h"
#include "muro-host/run/host_run.h"
#include "muro-host/run/run_plan.h"

namespace {

// How long a program may stay silent before its run is given up: a
// client waits for the answer.
constexpr int RULE_RUN_SECONDS = 2;
// What is kept of the program's own output: the fault line comes first.
constexpr std::size_t PROGRAM_OUTPUT_MAX = 4096;

// Standard error goes to a file of its own while the program starts (it
// inherits it), and comes back after: the client must not see what the
// program writes, and the fault's word is read from it.
class ErrorsCaptured {
 public:
  ErrorsCaptured() {
    file_ = memfd_create("muro-host-lsp-run", MFD_CLOEXEC);
    saved_ = file_ >= 0 ? dup(STDERR_FILENO) : -1;
    if (saved_ >= 0) dup2(file_, STDERR_FILENO);
  }
  ~ErrorsCaptured() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
    if (file_ >= 0) close(file_);
  }
  bool ready() const { return saved_ >= 0; }
  std::string text() const {
    std::string out;
    if (lseek(file_, 0, SEEK_SET) == 0) read_all(file_, &out, PROGRAM_OUTPUT_MAX);
    return out;
  }

 private:
  int file_ = -1;
  int saved_ = -1;
};

std::vector<std::string> lines_of(const HostText& text) {
  std::vector<std::string> lines;
  lines.reserve(text.lines.size());
  for (const HostLine& line : text.lines) lines.emplace_back(line_text(text, line), line.length);
  return lines;
}

}  // namespace

RuleRun run_rule(const std::string& program, const std::string& rules_path, const std::string& text, int rule) {
  RunPlan plan = plan_rule_filter(program, rules_path, rule, RULE_RUN_SECONDS, TextEncoding::UTF8);
  plan.text_bytes = &text;

  RuleRun run;
  RunOutcome outcome;
  std::string errors;
  {
    ErrorsCaptured captured;
    if (!captured.ready()) {
      run.reason = std::string("cannot set aside the program's output: ") + system_error_text(errno);
      return run;
    }
    run_host(plan, &outcome);
    errors = captured.text();
  }
  if (outcome.end != RUN_ENDED) {
    run.reason = outcome.error;
    return run;
  }
  if (outcome.program_status == PROGRAM_FAULT_STATUS) {
    run.end = RULE_RUN_FAULTED;
    run.fault = fault_word(errors);
    if (run.fault.empty()) run.fault = "an arithmetic fault";
    run.fault_line = outcome.cursor_line;
    run.partial = lines_of(outcome.text);
    return run;
  }
  if (outcome.program_status != HOST_DONE_STATUS) {
    run.reason = plan.program_name + " ended with status " + std::to_string(outcome.program_status);
    return run;
  }
  run.end = RULE_RUN_CONVERTED;
  run.lines = lines_of(outcome.text);
  return run;
}
