// --check-rules: the problems of a rule file, read as vizuzi will read it
// (rules/rule_check.h), one line each on standard output. Nothing is
// changed and nothing is run.
#pragma once

#include "muro-host/rules/rule_file_problems.h"
#include "muro-host/rules/rule_source.h"

// Checks the rule file `rules` names and prints its problems as
// "FILE:LINE: what is wrong, and what to write instead". Returns the exit
// status: 0 when there is nothing to say (with a note on standard error
// that `quiet` leaves out), 1 when there are problems, 2 with one line on
// standard error when the file cannot be read.
int check_rule_file(const RuleSource& rules, bool quiet);
