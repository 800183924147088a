// request_replay: makes the request sequence of a conversion pass and
// nothing else. Run under muro-host in vizuzi's place, it measures what the
// link alone costs: the same requests in the same order, with each numeric
// line written back unchanged instead of converted.

#include <cstdlib>

#include "convert/convert_lines.h"
#include "host/host_calls.h"
#include "rules/menu_desc.h"

int main() {
  if (!host_present()) return 1;
  host_command(10);
  host_command(2);
  int16_t restore_line = static_cast<int16_t>(host_state()->cursor_line + 1);

  char label[] = "replay";
  char* items[] = {label};
  MenuDesc menu = {20, 1, MENU_TITLE, items};
  MenuStatus status = 1;
  int16_t item = host_menu(&status, &menu, 1);
  if (item == 1 && (status == 0 || status == 2)) {
    LineRange range = pass_range(*host_state());
    for (int line = range.first; line <= range.last; ++line) {
      auto request_line = static_cast<int16_t>(line);
      host_set_cursor(request_line, 1, 0);
      host_get_line(line_buffer, request_line);
      if (line_buffer[0] && is_numeric_line(line_buffer)) host_put_line(line_buffer, request_line);
    }
  }
  host_set_cursor(restore_line, 1, 0);
  host_command(1);
  host_command(9);
  host_command(5);
  return 0;
}
