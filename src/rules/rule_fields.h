// The two fields of a rule: the operation applied to a value, and the format
// it is printed through.
#pragma once

#include <cstddef>

// The format in force, with its zero byte: a format field of up to 80 bytes.
constexpr std::size_t FORMAT_BUFFER_SIZE = 81;
extern char format_buffer[FORMAT_BUFFER_SIZE];

// The format used when the rule gives none.
extern const char DEFAULT_FORMAT[];  // "%f"

// Applies the rule's operation field to `value`: '*' multiplies and '/'
// divides by the factor read after it; anything else leaves the value as it
// came. `rule` is zero-terminated and only read. May end the program with an
// arithmetic fault.
double apply_rule(const char* rule, double value);

// A rule's operation taken apart once, for a pass that applies it to every
// line. The factor is read when the first value needs it: taking the rule
// apart never faults, and a factor beyond the extended range ends the
// program where apply_rule would, on the first value.
struct RuleOperation {
  char op;                  // '*' or '/'; 0 when the value passes unchanged
  const char* factor_text;  // inside the rule, which must outlive this
  bool factor_read;
  long double factor;
};
RuleOperation rule_operation(const char* rule);

// apply_rule through the operation taken apart: the same result, and the
// same fault on the same value.
double apply_operation(RuleOperation* operation, double value);

// The rule's operation field: it starts after the rule's leading tabs and
// runs to the next tab or the end. Its first byte selects the operation.
const char* operation_field(const char* rule);

// The rule's format field: everything after the operation field and the
// tabs that follow it, later tabs included; null when the rule gives none.
const char* format_field(const char* rule);

// Puts the rule's format field, or DEFAULT_FORMAT, into `destination`
// (FORMAT_BUFFER_SIZE bytes). A format field longer than 80 bytes is cut.
void rule_format(char* destination, const char* rule);
