// A run of muro-host, prepared once from the checked options: what to read,
// which program to start with which rule file, the editor's view, who
// answers the pick-list, and where the outcome goes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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
  // The rules' encoding in the rule file, and how they were carried over
  // into the text's (rules/rule_bridge.h): with --encoding when the plan is
  // made, else once the text is read (bridge_pending), when its bytes, or
  // the locale for a text of ASCII alone, say it is in the other encoding.
  TextEncoding rule_encoding = TextEncoding::ASCII;
  RuleBridge bridge;
  bool bridge_pending = false;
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
  bool quiet = false;  // --quiet: notes (a staging root passed over) left out
};

// The plan for a run (a mode of MODES_RUN) of `program`, as find_program
// gives it. The terminal answers the pick-list when no answer was given and
// there is a terminal to show it on (menu/list_terminal.h); `previews` (not owned; nullptr:
// none) makes its previews. Installs the signal guard and chooses the rule
// file (choose_program), carrying its rules over into --encoding's when
// that is the other one (bridge_program); a rule file that cannot be used,
// or one of neither encoding with --encoding, makes a refusal, and so does
// --pick of a rule that cannot be carried over.
RunPlan plan_run(const HostOptions& options, const std::string& program, PreviewFeed* previews = nullptr);

// The part of plan_run that follows the choice of the program: the plan
// for a run of `choice` (`found`: the program as find_program gave it).
// A preview's run, whose program is chosen already, is planned by it too.
RunPlan plan_for(const HostOptions& options, const std::string& found, ProgramChoice choice,
                 PreviewFeed* previews);

// The filter run that `muro-host --quiet --timeout SECONDS --pick RULE -`
// plans, of `program` as given, which already reads the rules chosen for it
// (staged beside them, if need be): a preview's run, or the language
// server's. `rules_path` names them in messages; `encoding`, when given, is
// the text's, as --encoding gives it.
RunPlan plan_rule_filter(const std::string& program, const std::string& rules_path, int rule, int seconds,
                         std::optional<TextEncoding> encoding = std::nullopt);

// For a plan with bridge_pending, once the text is read: the text's
// encoding from its bytes (text/text_encoding.h), and where that is the
// other one than the rules', the program staged afresh beside the rules
// carried over into it, the plan's program and previews pointing there.
// Sets *bridged when it did so. False with *err when the text is refused:
// the program cannot be staged, or --pick names a rule that cannot be
// carried over.
bool bridge_for_text(RunPlan* plan, std::string_view text, bool* bridged, std::string* err);

// The refusal of a run of rule `number` (from 1) of the plan's rules when
// it cannot be carried over into the text's encoding; empty when it can.
std::string uncarried_run_refusal(const RunPlan& plan, int number);

// Asked before the program starts, once the text is read: whether the
// plan's output can take this run's result (a file that saving could not
// replace as it is is refused before anything is converted). False with
// *err.
bool output_can_take(const RunPlan& plan, std::string* err);
