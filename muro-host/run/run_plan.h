// A run of muro-host, prepared once from the checked options: what to read,
// which program to start with which rule file, the editor's view, who
// answers the pick-list, and where the outcome goes.
#pragma once

#include <string>

#include "muro-host/cli/options.h"
#include "muro-host/link/request_server.h"
#include "muro-host/menu/menu_answer.h"
#include "muro-host/run/program_choice.h"

// Where the outcome of a run goes (output/output.h).
enum OutputKind {
  OUTPUT_SAVE_IN_PLACE,     // the converted text replaces FILE
  OUTPUT_STANDARD_OUTPUT,   // a whole text on standard output: converted, or the input back
  OUTPUT_DIFF,              // the changes as a unified diff on standard output, nothing saved
};

struct RunPlan {
  // What to read.
  const char* source = nullptr;  // the text's path, or "-" for standard input
  std::string subject;           // how messages name the text: the path, or "standard input"
  // Not null: the text is these bytes (not owned), held in memory, and
  // `source` is not read. Nothing is then owed back on standard input or
  // output when a signal ends muro-host: the language server's runs.
  const std::string* text_bytes = nullptr;
  // Filter mode: the text comes on standard input and goes to standard
  // output, so the program is kept off both, and a signal that ends
  // muro-host still writes the input out.
  bool filter = false;
  // Which program, and which rules. `program` is the path to start: the
  // program found, or, for a rule file other than the one beside it, the
  // program staged beside that file, which stays until the plan goes (so
  // after the child is waited for) or a signal ends muro-host.
  std::string program;
  std::string found_program;  // the program as find_program found it
  std::string program_name;   // its last part, for messages
  RuleSource rules;          // the rule file it reads
  StagedProgramHold staged;  // set when `program` is a staged copy
  // Not empty: the run is refused, for this reason, once the text is read
  // (so that a filter still gives it back), and nothing is started.
  std::string refusal;
  // The editor, as the program will see it.
  EditorView view;
  MenuAnswerer answerer;
  const char* trace = nullptr;  // where the request trace goes; nullptr: nowhere
  int timeout_seconds = 0;      // 0: wait as long as the program takes
  // Where the outcome goes.
  OutputKind output = OUTPUT_SAVE_IN_PLACE;
  bool backup = false;  // OUTPUT_SAVE_IN_PLACE: keep the old text as FILE~
  // OUTPUT_DIFF: the name in the header lines (empty: FILE, or "-"), and
  // how many lines the text's first line lies after line 1.
  std::string diff_label;
  long diff_line_offset = 0;
  // After a run that ended well: say what it did in one line (file mode
  // unless --quiet; filter mode with --summary).
  bool say_end_of_run = false;
};

// The plan for a run (a mode of MODES_RUN) of `program`, as find_program
// gives it. The terminal answers the pick-list when no answer was given and
// standard input and output are a terminal; `previews` (not owned; nullptr:
// none) makes its previews. Installs the signal guard and chooses the rule
// file (choose_program); a rule file that cannot be used, or one whose
// encoding does not suit --encoding, makes a refusal.
RunPlan plan_run(const HostOptions& options, const std::string& program, PreviewFeed* previews = nullptr);

// The part of plan_run that follows the choice of the program: the plan
// for a run of `choice` (`found`: the program as find_program gave it).
// A preview's run, whose program is chosen already, is planned by it too.
RunPlan plan_for(const HostOptions& options, const std::string& found, ProgramChoice choice,
                 PreviewFeed* previews);

// Asked before the program starts, once the text is read: whether the
// plan's output can take this run's result (a file that saving could not
// replace as it is is refused before anything is converted). False with
// *err.
bool output_can_take(const RunPlan& plan, std::string* err);
