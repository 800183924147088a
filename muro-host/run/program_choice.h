// The program a run (or --list) starts and the rule file it reads: --rules
// FILE, else the user's own file, else the one beside the program
// (rules/rule_source.h).
//
// vizuzi reads only the rule file beside its own executable, so a rule file
// found anywhere else is read by staging the program beside it
// (rules/staged_program.h): a private folder, made afresh for each run,
// holding the program and a link under the rule file's name, in a root
// that no other user can change. The path to start is then the staged one,
// through the folder's descriptor; it lasts as long as the ProgramChoice,
// and a signal that ends muro-host meanwhile removes it through the signal
// guard. A root passed over on the way is said in a note (not with
// --quiet).
#pragma once

#include <memory>
#include <string>

#include "muro-host/cli/options.h"
#include "muro-host/rules/rule_source.h"
#include "muro-host/rules/staged_program.h"

// Unstages a staged program and takes its cleanup off the signal guard.
struct Unstage {
  int guard_slot = -1;  // its cleanup's slot (base/signal_guard.h); -1: none
  void operator()(StagedProgram* staged) const;
};
using StagedProgramHold = std::unique_ptr<StagedProgram, Unstage>;

struct ProgramChoice {
  // The path to start: the program found, or its staged copy (a path
  // through the staged folder's descriptor, valid in muro-host and its
  // forks); it reads `rules`.
  std::string program;
  RuleSource rules;     // which rule file, and a line that says so
  StagedProgramHold staged;  // set when the program was staged beside `rules`
};

// Chooses the rule file for `program` (as find_program gives it) from the
// options and the environment, and stages the program where the rule file
// is not the one beside it. Call guard_install first, so that a signal
// removes what was staged. False with *err, one line that says what to do,
// when the rule file is missing, unreadable or not a regular file, or the
// program cannot be staged; nothing is then left behind.
bool choose_program(const HostOptions& options, const std::string& program, ProgramChoice* choice,
                    std::string* err);
