/*
 * Turns the end of a run into file mode's result: a failed run is reported, a fault saves nothing,
 * and otherwise a changed text replaces the file.
 */
#include "muro-host/output/save_in_place.h"

#include "muro-host/base/exit_status.h"
#include "muro-host/base/say.h"
#include "muro-host/base/signal_guard.h"
#include "muro-host/output/run_report.h"
#include "muro-host/run/host_run.h"
#include "muro-host/text/atomic_replace.h"

Delivery save_in_place(const RunPlan& plan, const RunOutcome& outcome) {
  std::string kept = plan.subject + " left as it was";
  if (report_failed_run(plan, outcome, outcome.text_loaded ? kept : ""))
    return {.status = run_status(outcome)};
  if (outcome.program_status == PROGRAM_FAULT_STATUS)
    return {.status = PROGRAM_FAULT_STATUS, .result_taken = true};
  // Comes before the write, so that a held signal cannot end the process partway through the save.
  guard_hold_signals();
  const HostText& text = outcome.text;
  std::string err;
  // An unchanged text skips the write and still counts as done, with saved false.
  if (text_changed(text) && !save_text_file(plan.source, text_bytes(text), plan.backup, text.original,
                                      outcome.stamp, &err)) {
    say_error("cannot save " + err + "; " + kept);
    return {.status = HOST_ERROR_STATUS};
  }
  return {.status = HOST_DONE_STATUS, .result_taken = true, .saved = text_changed(text)};
}
