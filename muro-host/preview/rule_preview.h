// What one rule of the real program makes of one line: the program is run
// over a text of that one line, its pick-list answered with the rule, the
// way every run goes (run_host), and the line it leaves, or the fault it
// ends with, is what the rule makes of it. Nothing of the user's text is
// involved.
#pragma once

#include <string>

enum PreviewKind {
  PREVIEW_NONE,   // no result: the run failed, hung, or has not ended yet
  PREVIEW_LINE,   // `text` is the line as the program left it, in the rule file's encoding
  PREVIEW_FAULT,  // `text` is the fault word: "Divide by 0", "Domain" or "Overflow"
};

struct RulePreview {
  PreviewKind kind = PREVIEW_NONE;
  std::string text;
};

// The line that previews are made on (preview/sample_line.h chooses it).
struct PreviewSample {
  int line = 0;      // from 1; 0: no line to preview
  std::string text;  // the line's text, as the file has it
};

// A program that sends nothing for this long is ended; its preview is none.
constexpr int PREVIEW_SECONDS = 2;

// Runs `program` over the one line `sample` (no line break in it) with
// item `rule` (from 1) chosen. The run takes this process's standard
// input, output and error (the program's standard error is read for its
// fault), so call it only in a process of its own (preview_runner.h).
RulePreview preview_rule(const std::string& program, const std::string& sample, int rule);

// The WORD of the "Floating point error: WORD." line in a program's
// standard error; empty when there is none.
std::string fault_word(const std::string& program_errors);
