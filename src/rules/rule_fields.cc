#include "rules/rule_fields.h"

#include "convert/extended_arith.h"
#include "convert/read_number.h"

char format_buffer[FORMAT_BUFFER_SIZE];
const char DEFAULT_FORMAT[] = "%f";

namespace {

const char* skip_tabs(const char* text) {
  while (*text == '\t') ++text;
  return text;
}

}  // namespace

const char* operation_field(const char* rule) { return skip_tabs(rule); }

const char* format_field(const char* rule) {
  const char* p = operation_field(rule);
  // Whatever the operation field holds, it comes before the format.
  while (*p != '\0' && *p != '\t') ++p;
  p = skip_tabs(p);
  return *p == '\0' ? nullptr : p;
}

double apply_rule(const char* rule, double value) {
  const char* operation = operation_field(rule);
  // The factor's text runs on to the end of the rule; the reader stops
  // where the number ends.
  if (*operation == '*') return multiply_extended(value, read_number(operation + 1));
  if (*operation == '/') return divide_extended(value, read_number(operation + 1));
  return value;
}

RuleOperation rule_operation(const char* rule) {
  const char* operation = operation_field(rule);
  RuleOperation taken{0, nullptr, false, 0.0L};
  if (*operation == '*' || *operation == '/') {
    taken.op = *operation;
    taken.factor_text = operation + 1;
  }
  return taken;
}

double apply_operation(RuleOperation* operation, double value) {
  if (operation->op == 0) return value;
  if (!operation->factor_read) {
    operation->factor = read_number(operation->factor_text);
    operation->factor_read = true;
  }
  return operation->op == '*' ? multiply_extended(value, operation->factor)
                              : divide_extended(value, operation->factor);
}

void rule_format(char* destination, const char* rule) {
  const char* p = format_field(rule);
  if (p == nullptr) p = DEFAULT_FORMAT;
  // A longer format is cut to what the buffer holds.
  std::size_t n = 0;
  for (; n < FORMAT_BUFFER_SIZE - 1 && p[n] != '\0'; ++n) destination[n] = p[n];
  destination[n] = '\0';
}
