#include "muro-host/output/output.h"

#include "muro-host/base/say.h"
#include "muro-host/output/diff_output.h"
#include "muro-host/output/run_report.h"
#include "muro-host/output/save_in_place.h"
#include "muro-host/output/standard_output.h"
#include "muro-host/output/stdout_write.h"

namespace {

Delivery deliver_to_output(const RunPlan& plan, const RunOutcome& outcome) {
  switch (plan.output) {
    case OUTPUT_SAVE_IN_PLACE: return save_in_place(plan, outcome);
    case OUTPUT_STANDARD_OUTPUT: return write_to_standard_output(plan, outcome);
    case OUTPUT_DIFF: return write_diff(plan, outcome);
  }
  return write_to_standard_output(plan, outcome);
}

}  // namespace

int deliver(const RunPlan& plan, const RunOutcome& outcome) {
  for (const std::string& warning : outcome.warnings) say_error(warning);
  Delivery delivered = deliver_to_output(plan, outcome);
  // A reader that has gone took only part of the result: a line saying
  // what the run did would claim more, and nobody waits for it.
  if (delivered.result_taken && !stdout_reader_gone()) report_end_of_run(plan, outcome, delivered.saved);
  return delivered.status;
}
