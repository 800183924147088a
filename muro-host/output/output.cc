#include "muro-host/output/output.h"

#include "muro-host/output/save_in_place.h"
#include "muro-host/output/standard_output.h"

bool output_can_take(const RunPlan& plan, std::string* err) {
  switch (plan.output) {
    case OUTPUT_SAVE_IN_PLACE: return check_save_in_place(plan, err);
    case OUTPUT_STANDARD_OUTPUT: return true;
  }
  return true;
}

int deliver(const RunPlan& plan, const RunOutcome& outcome) {
  switch (plan.output) {
    case OUTPUT_SAVE_IN_PLACE: return save_in_place(plan, outcome);
    case OUTPUT_STANDARD_OUTPUT: return write_to_standard_output(plan, outcome);
  }
  return write_to_standard_output(plan, outcome);
}
