#include "muro-host/output/standard_output.h"

#include <unistd.h>

#include <cerrno>

#include "muro-host/base/exit_status.h"
#include "muro-host/base/io.h"
#include "muro-host/base/say.h"
#include "muro-host/base/signal_guard.h"
#include "muro-host/output/run_report.h"
#include "muro-host/output/stdout_write.h"
#include "muro-host/run/host_run.h"

namespace {

// A filter that cannot hold its input still gives it all back: the bytes
// read so far, then the rest of standard input as it comes.
void pass_input_through(std::string_view head) {
  if (write_stdout(head) != STDOUT_WRITTEN) return;
  read_chunks(STDIN_FILENO, [](const char* chunk, std::size_t size) {
    return write_stdout({chunk, size}) == STDOUT_WRITTEN;
  });
}

}  // namespace

Delivery write_to_standard_output(const RunPlan& plan, const RunOutcome& outcome) {
  if (outcome.end == RUN_TEXT_NOT_TAKEN) {
    guard_output_started();
    pass_input_through(outcome.unread);
    say_error(outcome.error + "; the input was passed through unchanged");
    return {.status = run_status(outcome)};
  }
  // A filter never loses the region: without a usable result the input
  // goes back as it came.
  bool converted = run_has_result(outcome);
  std::string_view original = outcome.text.original;
  guard_hold_signals();
  guard_output_started();
  if (converted ? !write_text_to_stdout_or_say(outcome.text) : !write_stdout_or_say(original))
    return {.status = HOST_ERROR_STATUS};
  if (report_failed_run(plan, outcome, "the input was written back unchanged"))
    return {.status = run_status(outcome)};
  return {.status = outcome.program_status, .result_taken = true};
}
