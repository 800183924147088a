// One rule of the real program over a text held in memory: the filter run
// that `muro-host --quiet --encoding utf-8 --pick RULE -` plans (plan_for,
// run_host), its text given as bytes instead of standard input, so the
// language server's standard input and output stay the protocol's. What
// the program writes goes to a file of the run's own, read for the fault
// line, and never reaches the client.
#pragma once

#include <string>
#include <vector>

enum RuleRunEnd {
  RULE_RUN_CONVERTED,  // `lines` holds the text's lines as the program left them
  RULE_RUN_FAULTED,    // an arithmetic fault ended it: `fault` and `fault_line`
  RULE_RUN_FAILED,     // no result: `reason` says why in one line
};

struct RuleRun {
  RuleRunEnd end = RULE_RUN_FAILED;
  std::vector<std::string> lines;
  std::vector<std::string> partial;  // RULE_RUN_FAULTED: the lines as the fault left them
  std::string fault;                 // "Divide by 0", "Domain", "Overflow"
  int fault_line = 0;                // from 1, in the text given
  std::string reason;
};

// Runs `program` (the path to start, which reads its rule file) over
// `text` (UTF-8, lines ended by LF) with item `rule` (from 1) chosen. The
// run is refused, with the reason, where the rule file is not UTF-8.
RuleRun run_rule(const std::string& program, const std::string& rules_path, const std::string& text, int rule);
