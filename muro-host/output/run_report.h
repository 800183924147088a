// What muro-host says at the end of a run: why it has no result, or, when
// it has one, the end-of-run line: which rule was used, how many of the
// lines it visited changed, and what became of the file.
#pragma once

#include <string>

#include "muro-host/run/run_outcome.h"
#include "muro-host/run/run_plan.h"

// True when the run has a result to deliver: its program ended by itself
// with status 0, or with an arithmetic fault after converting the lines
// before it.
bool run_has_result(const RunOutcome& outcome);

// The line (1-based) that a run ended by an arithmetic fault faulted on:
// the program's cursor as it ended, when the program moved it and it lies
// in the pass's range; otherwise (a fault before the pass), and after any
// other end, 0.
int faulting_line(const RunPlan& plan, const RunOutcome& outcome);

// When the run has no result, says why in one line, followed by `kept`
// ("notes.txt left as it was"; empty: nothing), and returns true.
bool report_failed_run(const RunPlan& plan, const RunOutcome& outcome, const std::string& kept);

// The end-of-run line of a run with a result, without "muro-host: ":
//   rule 1 (cm → inch): 3 of 5 numeric lines changed; saved notes.txt
//   rule 1 (cm → inch): 3 of 5 numeric lines changed; saved notes.txt, the old one kept as notes.txt~
//   rule 2 (halve): 0 of 5 numeric lines changed; notes.txt left as it was
//   rule 2 (halve): 2 of 3 numeric lines changed; 1 line held no number and was rewritten: 4; saved notes.txt
//   rule 2 (big): fault on line 3 (Overflow); 1 of 2 numeric lines changed before it; notes.txt left as it was
//   no rule chosen; notes.txt left as it was
//   nothing changed; notes.txt left as it was
// The numeric lines are those of the pass's range (before the fault's
// line, after a fault) by the program's own test, on the text as read;
// those that held no number were rewritten as zero (pass_lines.h). Line
// numbers count the text's first line as line plan.diff_line_offset + 1.
// The rule is the pick-list's item chosen and its label, shown in UTF-8
// from the encoding of the pick-list's labels, its control characters as
// escapes. In filter mode there is no file part. `saved`: the file was
// rewritten. `fault_word`: the word of the program's fault line
// ("Overflow"); empty: not known.
std::string end_of_run_line(const RunPlan& plan, const RunOutcome& outcome, bool saved,
                            const std::string& fault_word = {});

// Says the end-of-run line: after a fault always, as an error; otherwise
// when the plan asks for it. A chosen rule that the rule checker has a
// problem with gets one line before it:
//   rule 3 (x): there is no tab, so ...; --check-rules says more
void report_end_of_run(const RunPlan& plan, const RunOutcome& outcome, bool saved);
