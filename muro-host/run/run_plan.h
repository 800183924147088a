// A run of muro-host, prepared once from the checked options: what to read,
// which program to start, the editor's view, who answers the pick-list, and
// where the outcome goes.
#pragma once

#include <string>

#include "muro-host/cli/options.h"
#include "muro-host/link/request_server.h"
#include "muro-host/menu/menu_answer.h"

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
  // Filter mode: the text comes on standard input and goes to standard
  // output, so the program is kept off both, and a signal that ends
  // muro-host still writes the input out.
  bool filter = false;
  // Which program.
  std::string program;       // the path to start
  std::string program_name;  // its last part, for messages
  // The editor, as the program will see it.
  EditorView view;
  MenuAnswerer answerer;
  const char* trace = nullptr;  // where the request trace goes; nullptr: nowhere
  int timeout_seconds = 0;      // 0: wait as long as the program takes
  // Where the outcome goes.
  OutputKind output = OUTPUT_SAVE_IN_PLACE;
  bool backup = false;  // OUTPUT_SAVE_IN_PLACE: keep the old text as FILE~
  // After a run that ended well: say what it did in one line (file mode
  // unless --quiet; filter mode with --summary).
  bool say_end_of_run = false;
};

// The plan for a run (a mode of MODES_RUN) of `program`. The terminal
// answers the pick-list when no answer was given and standard input and
// output are a terminal.
RunPlan plan_run(const HostOptions& options, const std::string& program);
