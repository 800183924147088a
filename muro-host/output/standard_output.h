// Filter mode's output: standard output always receives a whole text, the
// converted one after status 0 or 3 (3: the lines before the fault are
// converted), the input unchanged in every other case.
#pragma once

#include "muro-host/output/delivery.h"
#include "muro-host/run/run_outcome.h"
#include "muro-host/run/run_plan.h"

// Writes the text and says what went wrong, if anything. A reader that
// stopped reading ends the output quietly (stdout_write.h).
Delivery write_to_standard_output(const RunPlan& plan, const RunOutcome& outcome);
