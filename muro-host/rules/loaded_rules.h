// The rules a program reads, loaded in muro-host with vizuzi's own loader,
// so that what muro-host says of them is what vizuzi will do.
#pragma once

#include <string>
#include <vector>

#include "muro-host/text/rule_encoding.h"

// One rule, its texts as the rule file's bytes.
struct LoadedRule {
  std::string label;
  std::string operation;  // the operation field the converter uses: for a line without a tab, the whole line
  std::string format;     // what the rule prints with: its format field, cut as vizuzi cuts it, or "%f"
};

struct LoadedRules {
  std::vector<LoadedRule> rules;                // in pick-list order, at most MAX_ENTRIES
  TextEncoding encoding = TextEncoding::ASCII;  // of all labels and formats together
};

// The rules of the rule file that `program` reads: the one beside the file
// it leads to, or, for a staged program, the file it was staged with. False
// when there is no rule file to open (*loaded then holds no rules).
bool load_rules_of(const std::string& program, LoadedRules* loaded);

// The same for the rule file at `rule_file` itself, read as vizuzi reads
// the one beside it: for a rule file found already (rules/rule_source.h),
// which is the one the program, or its staged copy, reads.
bool load_rules_file(const std::string& rule_file, LoadedRules* loaded);
