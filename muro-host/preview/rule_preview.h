// What one rule of the real program makes of one line: the program is run
// over a text of that one line, its pick-list answered with the rule, the
// way every run goes (run_host), and the line it leaves, or the fault it
// ends with, is what the rule makes of it. A run that fails says so and
// why. Nothing of the user's text is involved.
#pragma once

#include <string>

#include "muro-host/menu/preview_feed.h"

// A program that sends nothing for this long is ended; its preview failed.
constexpr int PREVIEW_SECONDS = 2;

// A failed preview: `number` is the signal for PREVIEW_KILLED and the
// status for PREVIEW_STATUS.
RulePreview preview_failed(PreviewFailure failure, int number, std::string reason);

// Runs `program` over the one line `sample` (no line break in it) with
// item `rule` (from 1) chosen. The run takes this process's standard
// input, and the program's standard output and error go to this process's
// standard error, which is not read here: so call it only in a process of
// its own (preview_runner.h), whose caller reads that. A program that
// ends with the fault status gives PREVIEW_FAULT with no word: the word is
// in what the program wrote (fault_word).
RulePreview preview_rule(const std::string& program, const std::string& sample, int rule);

// The WORD of the "Floating point error: WORD." line in a program's
// standard error; empty when there is none.
std::string fault_word(const std::string& program_errors);
