// Every rule's run over the same text at once: each in a helper process of
// its own (a fork of the server that runs run_rule and sends back what it
// got), so 20 rules take about as long as the slowest of them. A rule whose
// helper cannot be started is run here, after the others.
#pragma once

#include <string>
#include <vector>

#include "muro-host/lsp/rule_run.h"

// The runs of rules 1 to `rules` (runs[rule - 1]).
std::vector<RuleRun> run_rules(const std::string& program, const std::string& rules_path, const std::string& text,
                               int rules);

// A run sent as bytes, and read back; false for bytes that are no run.
std::string run_report(const RuleRun& run);
bool read_run_report(const std::string& report, RuleRun* run);
