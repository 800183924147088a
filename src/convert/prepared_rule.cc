/*
 * Splits a rule's work in two: prepare_rule parses the operation and the format once, and
 * convert_line then reads, computes and prints each line through them.
 */
#include "convert/prepared_rule.h"

#include "convert/read_number.h"

static_assert(FORMAT_BUFFER_SIZE - 1 <= PREPARED_FORMAT_MAX,
              "a prepared format holds every format field rule_format gives");

void prepare_rule(const char* rule, PreparedRule* prepared) {
  prepared->operation = rule_operation(rule);
  char format[FORMAT_BUFFER_SIZE];
  rule_format(format, rule);
  prepare_format(format, &prepared->format);
}

std::size_t convert_line(PreparedRule* rule, char* line, std::size_t capacity) {
  // The value passes between the steps as a double, nothing wider.
  double value = static_cast<double>(read_number(line));
  value = apply_operation(&rule->operation, value);
  // The number is already read, so the result may overwrite its text.
  return print_prepared(line, capacity, rule->format, value);
}
