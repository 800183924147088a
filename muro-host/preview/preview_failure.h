// What a preview whose run failed says: a short word shown where the
// result would stand, never blank and never a line a rule could print
// alone, and a line for people with the reason.
#pragma once

#include <string>
#include <vector>

#include "muro-host/preview/rule_preview.h"
#include "muro-host/run/run_outcome.h"

// The preview of a run of `program` that did not end by itself (outcome.end
// is not RUN_ENDED): not started (PREVIEW_NOEXEC when the program's folder
// is on a file system mounted noexec), killed by a signal, silent, or
// broken otherwise; the reason is the run's own error line.
RulePreview failed_run_preview(const RunOutcome& outcome, const std::string& program);

// The preview of a program called `name` that gave no result within
// PREVIEW_SECONDS, whether its own run or the runner's bound gave up first:
// the two bounds are the same, so the same words.
RulePreview silent_preview(const std::string& name);

// One line naming the failed previews among `previews` (previews[rule - 1])
// and why, rules that failed alike together: "the previews of rules 1 and
// 3 failed: vizuzi was killed by signal 11 (Segmentation fault)"; empty
// when none failed.
std::string failed_previews_line(const std::vector<RulePreview>& previews);
