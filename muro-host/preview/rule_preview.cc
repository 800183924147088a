#include "muro-host/preview/rule_preview.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "muro-host/base/exit_status.h"
#include "muro-host/base/io.h"
#include "muro-host/base/user_locale.h"
#include "muro-host/preview/preview_failure.h"
#include "muro-host/run/host_run.h"
#include "muro-host/run/run_plan.h"
#include "convert/fault.h"

namespace {

// Puts `fd` in place of descriptor `target` and closes it.
bool move_descriptor(int fd, int target) {
  if (fd == target) return true;
  bool moved = dup2(fd, target) == target;
  close(fd);
  return moved;
}

// Standard input holds the text: a pipe, filled before the run (a line is
// far smaller than a pipe's buffer) and closed, so the reading ends.
bool give_text_on_standard_input(const std::string& text) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  bool written = write_all(ends[1], text.data(), text.size());
  close(ends[1]);
  return move_descriptor(ends[0], STDIN_FILENO) && written;
}

}  // namespace

std::string fault_word(const std::string& program_errors) {
  std::size_t at = program_errors.find(FAULT_LINE_PREFIX);
  if (at == std::string::npos) return "";
  at += std::strlen(FAULT_LINE_PREFIX);
  std::size_t end = program_errors.find_first_of(".\r\n", at);
  if (end == std::string::npos || program_errors[end] != '.') return "";
  return program_errors.substr(at, end - at);
}

RulePreview preview_rule(const std::string& program, const std::string& sample, int rule) {
  if (!give_text_on_standard_input(sample + "\n"))
    return preview_failed(PREVIEW_BROKEN, 0,
                          std::string("cannot give the preview its line: ") + system_error_text(errno));

  // The program reads the rules the caller chose for it: none are chosen here.
  RunPlan plan = plan_rule_filter(program, "", rule, PREVIEW_SECONDS);
  RunOutcome outcome;
  run_host(plan, &outcome);
  if (outcome.end != RUN_ENDED) return failed_run_preview(outcome, program);

  RulePreview preview;
  if (outcome.program_status == HOST_DONE_STATUS) {
    preview.kind = PREVIEW_LINE;
    if (!outcome.text.lines.empty()) {
      const HostLine& line = outcome.text.lines[0];
      preview.text.assign(line_text(outcome.text, line), line.length);
    }
  } else if (outcome.program_status == PROGRAM_FAULT_STATUS) {
    preview.kind = PREVIEW_FAULT;  // its word is in the program's standard error
  } else {
    int status = outcome.program_status;
    preview =
        preview_failed(PREVIEW_STATUS, status, plan.program_name + " ended with status " + std::to_string(status));
  }
  return preview;
}
