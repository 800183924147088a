// The code actions on a range of a document: one a rule, in the rule
// file's order, each the real program's run over the range's lines
// (rule_run.h) and the edit that puts its result in place. The edit
// touches only the lines that change: each text edit covers a block of
// neighbouring changed lines, from the first one's start to the last one's
// end. A rule that faults, or whose run fails, is offered disabled with
// the reason, and never applies a part of its result.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "muro-host/lsp/json_rpc.h"
#include "muro-host/lsp/positions.h"
#include "muro-host/rules/loaded_rules.h"
#include "muro-host/rules/rule_bridge.h"

struct ActionRange {
  std::string uri;
  long version = 0;
  std::vector<std::string_view> lines;  // the whole document's
  std::size_t first = 0;                // the range's lines, from 0, both in it
  std::size_t last = 0;
  PositionEncoding encoding = PositionEncoding::UTF16;
  std::string line_break = "\n";  // between the lines of an edit: the document's own
};

// The program to start and the rules it reads.
struct RuleProgram {
  std::string program;
  std::string rules_path;
  LoadedRules rules;
  // How the rules were carried over into UTF-8: a rule that could not be
  // is offered disabled with the reason, never run. Not owned; nullptr: none.
  const RuleBridge* bridge = nullptr;
};

// The actions, as the protocol's CodeAction objects. None when the range
// holds no line the program would convert.
Json conversion_actions(const RuleProgram& program, const ActionRange& range);

// The text edits that turn `before` into `after` (lines of the same
// count), the first of them line `first` of the document, the lines of
// each edit joined by `line_break`.
Json changed_line_edits(const std::vector<std::string_view>& before, const std::vector<std::string>& after,
                        std::size_t first, PositionEncoding encoding, const std::string& line_break);
