// Where the outcome of a run goes. Each output only reads the plan and the
// outcome; the run itself is the same whichever is chosen.
#pragma once

#include <string>

#include "muro-host/run/run_outcome.h"
#include "muro-host/run/run_plan.h"

// Says the outcome's warnings, whatever --quiet says, then hands the
// outcome to the plan's output, which says what went wrong, if
// anything; then the end-of-run line tells what the run did (run_report.h),
// unless standard output's reader has gone before the end.
// Returns muro-host's exit status.
int deliver(const RunPlan& plan, const RunOutcome& outcome);
