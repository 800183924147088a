#include "muro-host/output/save_in_place.h"

#include "muro-host/cli/exit_status.h"
#include "muro-host/cli/say.h"
#include "muro-host/run/host_run.h"
#include "muro-host/run/signal_guard.h"
#include "muro-host/text/text_file.h"

bool check_save_in_place(const RunPlan& plan, std::string* err) {
  return check_saveable(plan.source, plan.backup, err);
}

int save_in_place(const RunPlan& plan, const RunOutcome& outcome) {
  const std::string& subject = plan.subject;
  if (outcome.end != RUN_ENDED) {
    say_error(outcome.text_loaded ? outcome.error + "; " + subject + " left as it was" : outcome.error);
    return run_status(outcome);
  }
  if (outcome.program_status != HOST_DONE_STATUS) {
    say_error(plan.program_name + " ended with status " + std::to_string(outcome.program_status) +
              "; " + subject + " left as it was");
    return run_status(outcome);
  }
  guard_hold_signals();
  const HostText& text = outcome.text;
  std::string err;
  if (text.changed && !save_text_file(plan.source, text_bytes(text), plan.backup, text.original,
                                      outcome.stamp, &err)) {
    say_error("cannot save " + err + "; " + subject + " left as it was");
    return HOST_ERROR_STATUS;
  }
  return HOST_DONE_STATUS;
}
