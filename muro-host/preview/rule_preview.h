// What one rule of the real program makes of one line: the program is run
// over a text of that one line, its pick-list answered with the rule, the
// way every run goes (run_host), and the line it leaves, or the fault it
// ends with, is what the rule makes of it. A run that fails says so and
// why. Nothing of the user's text is involved.
#pragma once

#include <string>

enum PreviewKind {
  PREVIEW_NONE,    // not in yet
  PREVIEW_LINE,    // `text` is the line as the program left it, in the rule file's encoding
  PREVIEW_FAULT,   // `text` is the fault word: "Divide by 0", "Domain" or "Overflow"
  PREVIEW_FAILED,  // the run did not give a result: `failure` says how, `text` is its word
};

// How a preview's run failed.
enum PreviewFailure {
  PREVIEW_DID_NOT_FAIL,
  PREVIEW_NOT_STARTED,  // the program could not be started
  PREVIEW_NOEXEC,       // the same, from a folder on a file system mounted noexec
  PREVIEW_KILLED,       // a signal ended the program
  PREVIEW_STATUS,       // it ended with a status that is neither a result nor a fault
  PREVIEW_SILENT,       // no result within PREVIEW_SECONDS
  PREVIEW_FLOODED,      // its output passed PREVIEW_OUTPUT_MAX
  PREVIEW_BROKEN,       // anything else: a bad request, a broken link, a helper gone wrong
};

struct RulePreview {
  PreviewKind kind = PREVIEW_NONE;
  // PREVIEW_FAILED: the word shown in its place, ASCII and never empty
  // ("failed: killed by SIGSEGV"); preview_failed makes it.
  std::string text;
  PreviewFailure failure = PREVIEW_DID_NOT_FAIL;
  std::string reason;  // PREVIEW_FAILED: one line for people, what went wrong
};

// The line that previews are made on (preview/sample_line.h chooses it).
struct PreviewSample {
  int line = 0;      // from 1; 0: no line to preview
  std::string text;  // the line's text, as the file has it
};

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
