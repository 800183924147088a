// Filter mode's output: standard output always receives a whole text, the
// converted one after status 0 or 3 (3: the lines before the fault are
// converted), the input unchanged in every other case.
#pragma once

#include "muro-host/run/run_outcome.h"
#include "muro-host/run/run_plan.h"

// Writes the text, says what went wrong, if anything, and returns the exit
// status: the program's, or HOST_ERROR_STATUS.
int write_to_standard_output(const RunPlan& plan, const RunOutcome& outcome);
