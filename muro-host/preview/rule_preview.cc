#include "muro-host/preview/rule_preview.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "muro-host/cli/exit_status.h"
#include "muro-host/rules/program_path.h"
#include "muro-host/run/host_run.h"
#include "muro-host/text/text_file.h"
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

std::string read_back(int fd) {
  std::string out;
  char chunk[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(n));
  return out;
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
  RulePreview preview;
  // The program's standard error (and, in a filter run, its standard
  // output) land here, and so does anything this run would say.
  int errors = memfd_create("preview-errors", MFD_CLOEXEC);
  if (errors < 0 || !give_text_on_standard_input(sample + "\n")) return preview;
  if (dup2(errors, STDOUT_FILENO) != STDOUT_FILENO || dup2(errors, STDERR_FILENO) != STDERR_FILENO)
    return preview;

  // A filter run of the one line, as `muro-host --pick RULE -` makes it,
  // of the program as given: it reads the rules the caller chose for it
  // (staged beside them, if need be), so none are chosen here.
  RunPlan plan;
  plan.source = "-";
  plan.subject = "the preview";
  plan.filter = true;
  plan.program = program;
  plan.program_name = program_label(program);
  plan.rules.present = true;
  plan.answerer.kind = ANSWER_ITEM;
  plan.answerer.item = rule;
  plan.timeout_seconds = PREVIEW_SECONDS;
  plan.output = OUTPUT_STANDARD_OUTPUT;
  RunOutcome outcome;
  run_host(plan, &outcome);
  if (outcome.end != RUN_ENDED) return preview;

  if (outcome.program_status == HOST_DONE_STATUS) {
    preview.kind = PREVIEW_LINE;
    if (!outcome.text.lines.empty()) {
      const HostLine& line = outcome.text.lines[0];
      preview.text.assign(line_text(outcome.text, line), line.length);
    }
  } else if (outcome.program_status == PROGRAM_FAULT_STATUS) {
    preview.text = fault_word(read_back(errors));
    if (!preview.text.empty()) preview.kind = PREVIEW_FAULT;
  }
  close(errors);
  return preview;
}
