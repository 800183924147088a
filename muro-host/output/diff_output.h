// --diff's output: the run goes as it would, and instead of the text its
// changes go to standard output as a unified diff; nothing is saved.
#pragma once

#include "muro-host/output/delivery.h"
#include "muro-host/run/run_outcome.h"
#include "muro-host/run/run_plan.h"

// Writes the diff from the text as read to the text as the run left it
// (after a fault: the lines converted before it), named FILE on both sides,
// or "-" in filter mode, or the --label given, its hunks counted from line
// --line-offset + 1; nothing when nothing changed, or when the run has
// no result, which is then said in one line.
Delivery write_diff(const RunPlan& plan, const RunOutcome& outcome);
