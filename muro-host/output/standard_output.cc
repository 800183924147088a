#include "muro-host/output/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "muro-host/cli/exit_status.h"
#include "muro-host/cli/say.h"
#include "muro-host/run/host_run.h"
#include "muro-host/run/signal_guard.h"
#include "muro-host/text/text_file.h"
#include "muro-host/text/text_output.h"

namespace {

// A filter that cannot hold its input still gives it all back: the bytes
// read so far, then the rest of standard input as it comes.
void pass_input_through(const std::string& head) {
  if (!write_all(STDOUT_FILENO, head.data(), head.size())) return;
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !write_all(STDOUT_FILENO, chunk, static_cast<std::size_t>(n))) return;
  }
}

}  // namespace

int write_to_standard_output(const RunPlan& plan, const RunOutcome& outcome) {
  if (outcome.end == RUN_TEXT_NOT_TAKEN) {
    guard_output_started();
    pass_input_through(outcome.unread);
    say_error(outcome.error + "; the input was passed through unchanged");
    return run_status(outcome);
  }
  // A filter never loses the region: without a usable result the input
  // goes back as it came.
  bool ran = outcome.end == RUN_ENDED;
  int status = outcome.program_status;
  bool converted = ran && (status == HOST_DONE_STATUS || status == PROGRAM_FAULT_STATUS);
  const std::string& original = outcome.text.original;
  guard_hold_signals();
  guard_output_started();
  if (converted ? !write_text(STDOUT_FILENO, outcome.text)
                : !write_all(STDOUT_FILENO, original.data(), original.size())) {
    say_error(std::string("cannot write standard output: ") + std::strerror(errno));
    return HOST_ERROR_STATUS;
  }
  if (!ran)
    say_error(outcome.error + "; the input was written back unchanged");
  else if (status == PROGRAM_FAULT_STATUS)
    say_error(plan.program_name + " ended with status " + std::to_string(status) +
              "; the lines before the fault are converted");
  else if (status != HOST_DONE_STATUS)
    say_error(plan.program_name + " ended with status " + std::to_string(status) +
              "; the input was written back unchanged");
  return run_status(outcome);
}
