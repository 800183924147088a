// One run of muro-host: read the text, start the program, serve it, and
// record what happened. Where the outcome goes is up to output/output.h.
#pragma once

#include "muro-host/run/run_outcome.h"
#include "muro-host/run/run_plan.h"

// Runs `plan` and fills in *outcome. Nothing is written to standard output
// or saved here, and nothing is said: every error is in outcome->error.
// The signal guard must be installed already: plan_run installs it, and a
// preview helper has its parent's. A plan whose rules wait for the text's
// encoding (bridge_pending) has them carried over here once the text is
// read: the program, started meanwhile with the rules as they are, is then
// ended before it is answered anything and started again beside the copy.
void run_host(RunPlan& plan, RunOutcome* outcome);

// muro-host's exit status for the run as such: the program's when it ended
// by itself, HOST_ERROR_STATUS otherwise.
int run_status(const RunOutcome& outcome);
