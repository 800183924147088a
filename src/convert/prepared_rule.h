// A rule taken apart once for a pass, and one numeric line converted
// through it.
#pragma once

#include <cstddef>

#include "convert/prepared_format.h"
#include "rules/rule_fields.h"

struct PreparedRule {
  RuleOperation operation;
  PreparedFormat format;  // the format field, or DEFAULT_FORMAT, cut to 80 bytes
};

// Takes `rule` (a table entry's rule text, which must outlive `prepared`)
// apart. Never faults: a factor that faults does so on the first line.
void prepare_rule(const char* rule, PreparedRule* prepared);

// Reads the number of the zero-terminated text in `line`, applies the rule
// and prints the result over the text, cut at `capacity` bytes, the zero
// byte included: what read_number, apply_rule, rule_format and print_number
// make of it, and the same fault on the same line. Returns the length of the
// new text.
std::size_t convert_line(PreparedRule* rule, char* line, std::size_t capacity);
