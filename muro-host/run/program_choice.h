// The program a run (or --list) starts and the rule file it reads: --rules
// FILE, else the user's own file, else the one beside the program
// (rules/rule_source.h).
//
// vizuzi reads only the rule file beside its own executable, so a rule file
// found anywhere else is read by staging the program beside it
// (rules/staged_program.h): a private folder holding the program and a
// link under the rule file's name, in a root that no other user can
// change, kept in the staging cache for later runs. The path to start is
// then the staged one, through the folder's descriptor; the ProgramChoice
// holds the folder as long as it lives, and a signal that ends muro-host
// meanwhile removes, through the signal guard, a folder that is the run's
// own. A root passed over on the way is said in a note (not with
// --quiet).
//
// A text in the other encoding than the rule file's gets the rules carried
// over into its own (rules/rule_bridge.h): the program is then staged
// beside a converted copy, whichever rule file it is, the one beside it
// included (bridge_program).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "muro-host/cli/options.h"
#include "muro-host/rules/rule_bridge.h"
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
  StagedProgramHold staged;  // set when the program was staged beside `rules` (or their copy)
  // The encoding of the rules as the rule file holds them (ASCII when
  // there are none), and, once bridge_program carried them over, how.
  TextEncoding rule_encoding = TextEncoding::ASCII;
  RuleBridge bridge;
  // By rule (from 0): its format is plain ASCII, so what it writes into a
  // text is the same in either encoding and needs no carrying over.
  std::vector<bool> ascii_formats;
};

// Chooses the rule file for `program` (as find_program gives it) from the
// options and the environment, and stages the program where the rule file
// is not the one beside it. Call guard_install first, so that a signal
// removes what was staged. False with *err, one line that says what to do,
// when the rule file is missing, unreadable or not a regular file, or the
// program cannot be staged; nothing is then left behind.
bool choose_program(const HostOptions& options, const std::string& program, ProgramChoice* choice,
                    std::string* err);

// Carries the rules of `choice` (made by choose_program for `found`, the
// program as find_program gave it) over into `text` encoding where
// bridge_needed says so: the program staged afresh beside the converted
// copy, the staging made before unstaged. Nothing to do otherwise. False
// with *err, one line, when it cannot be staged; *choice then holds no
// staged program.
bool bridge_program(const std::string& found, TextEncoding text, bool quiet, ProgramChoice* choice,
                    std::string* err);
