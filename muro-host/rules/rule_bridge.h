// The rules carried over into a text's encoding. vizuzi writes a rule's
// format into the text byte for byte, so a rule file in UTF-8 would put
// UTF-8 into a Shift-JIS text, and the other way round. For such a run the
// program is staged beside a converted copy of the rule file
// (rules/staged_program.h) that holds the same rules, in the same order, in
// the text's encoding, and previews and result alike come from it.
//
// The copy is written from the rules as vizuzi loaded them (its own cuts
// made, comments and rules past the last one left out), one line a rule,
// so that rule N of the copy is rule N of the file. A rule that cannot be
// carried over (a character without a counterpart, bytes that are no
// character of the file's encoding, a format past the 80 bytes vizuzi
// reads or a line past its 255 once converted) keeps its place: its label,
// carried with '?' for what has no counterpart, then the operation "=" and,
// as its format, a text without a conversion that says it cannot be
// carried over. A preview of it shows that text; a run that chooses it is
// refused by muro-host (uncarried_refusal) before anything is saved.
#pragma once

#include <string>
#include <vector>

#include "muro-host/rules/loaded_rules.h"

// A rule the copy cannot hold as it is.
struct UncarriedRule {
  int number = 0;     // from 1, as --pick takes it
  std::string label;  // in UTF-8, its control characters escaped, for messages
  std::string why;    // "its format holds "€", which Shift-JIS has no character for"
};

struct RuleBridge {
  bool made = false;  // false: the rules go as they are
  TextEncoding from = TextEncoding::ASCII;  // the rule file's encoding
  TextEncoding to = TextEncoding::ASCII;    // the text's
  std::string contents;                     // the copy's bytes
  std::vector<UncarriedRule> uncarried;     // in rule order
};

// True when rules in `rule_file` encoding must be carried over for a text
// in `text` encoding: one is UTF-8 and the other Shift-JIS. An ASCII rule
// file, or one of neither encoding, goes as it is.
bool bridge_needed(TextEncoding rule_file, TextEncoding text);

// `loaded` (in loaded.encoding) carried over into `text` encoding.
RuleBridge bridge_rules(const LoadedRules& loaded, TextEncoding text);

// The uncarried rule `number`, or nullptr when it is carried (or there is
// no bridge).
const UncarriedRule* uncarried_rule(const RuleBridge& bridge, int number);

// The one line that refuses a run of an uncarried rule.
std::string uncarried_refusal(const RuleBridge& bridge, const UncarriedRule& rule);
