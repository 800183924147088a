#include "convert/convert_lines.h"

#include <utility>

#include "convert/prepared_rule.h"
#include "host/host_calls.h"
#include "rules/table.h"

char line_buffer[LINE_BUFFER_SIZE];

namespace {

constexpr int LAST_LINE_NUMBER = 32767;

}  // namespace

LineRange pass_range(const EditorState& state) {
  // Worked out in int, so a block ending on the last 16-bit line cannot wrap.
  int first = 1;
  int last = state.line_count;
  if (state.block_active == 1) {
    first = state.block_start + 1;
    last = (state.block_follows_cursor == 1 ? state.cursor_line : state.block_end) + 1;
  } else if (last < 1) {
    return {1, 0};  // an empty text: no line to visit
  }
  if (first > last) std::swap(first, last);
  // Editor lines are numbered 1 to 32767; nothing outside exists to visit.
  if (first < 1) first = 1;
  if (last > LAST_LINE_NUMBER) last = LAST_LINE_NUMBER;
  return {first, last};
}

bool is_numeric_line(const char* text) {
  while (*text == ' ') ++text;
  return (*text >= '0' && *text <= '9') || *text == '-';
}

void convert_lines(int16_t entry_index) {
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
