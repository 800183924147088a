#include "convert/convert_lines.h"

#include "convert/prepared_rule.h"
#include "host/host_calls.h"
#include "rules/table.h"

char line_buffer[LINE_BUFFER_SIZE];

// Hot: called once, from main, the pass would otherwise be compiled as code
// run once, its digit loops dividing by 10 and 100 with the divide
// instruction rather than a multiplication.
[[gnu::hot]] void convert_lines(int16_t entry_index) {
  // The rule is read once; every line is converted through what it says.
  PreparedRule rule;
  prepare_rule(conversion_table.rule[entry_index], &rule);
  LineRange range = pass_range(*host_state());

  for (int line = range.first; line <= range.last; ++line) {
    int16_t request_line = static_cast<int16_t>(line);
    host_set_cursor(request_line, 1, 0);
    host_get_line(line_buffer, request_line);
    if (line_buffer[0] == '\0' || !is_numeric_line(line_buffer)) continue;
    std::size_t length = convert_line(&rule, line_buffer, sizeof line_buffer);
    host_put_line(line_buffer, length, request_line);
  }
}
