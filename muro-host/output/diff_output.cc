/*
 * Writes a run's result to standard output as a unified diff between the text as read and the text
 * now. A failed run is reported and goes no further; an unchanged text leaves the diff empty but
 * takes the same path to the end.
 */
#include "muro-host/output/diff_output.h"

#include "muro-host/base/signal_guard.h"
#include "muro-host/output/run_report.h"
#include "muro-host/output/stdout_write.h"
#include "muro-host/output/text_lines.h"
#include "muro-host/output/unified_diff.h"
#include "muro-host/run/host_run.h"

Delivery write_diff(const RunPlan& plan, const RunOutcome& outcome) {
  std::string kept = plan.filter ? "nothing was converted" : plan.subject + " left as it was";
  if (report_failed_run(plan, outcome, outcome.text_loaded ? kept : ""))
    return {.status = run_status(outcome)};
  std::string diff;
  const HostText& text = outcome.text;
  if (text_changed(text)) {
    std::string now = text_bytes(text);
    bool labelled = !plan.diff_label.empty();
    // A label wins, then "-" for a filter, then plan.source; both sides of the diff carry the same
    // name.
    std::string name = labelled ? plan.diff_label : plan.filter ? "-" : plan.source;
    DiffLayout layout{.names_are_labels = labelled, .line_offset = static_cast<std::size_t>(plan.diff_line_offset)};
    diff = unified_diff(lines_as_read(text), lines_now(text, now), name, name, layout);
  }
  guard_hold_signals();
  if (!write_stdout_or_say(diff)) return {.status = HOST_ERROR_STATUS};
  // The program's own status is passed on, so a fault still shows after its diff is written; saved
  // stays false, as no file was rewritten.
  return {.status = outcome.program_status, .result_taken = true};
}
