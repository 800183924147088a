// File mode's output: the converted text replaces the file, only after a
// run whose program ended with status 0 and changed the text.
#pragma once

#include <string>

#include "muro-host/output/delivery.h"
#include "muro-host/run/run_outcome.h"
#include "muro-host/run/run_plan.h"

// Saves the converted text, saying what went wrong, if anything: a run
// without a result, or a save that failed (the file then as it was). After
// a fault nothing is saved and nothing said here: the end-of-run line
// tells of it.
Delivery save_in_place(const RunPlan& plan, const RunOutcome& outcome);
