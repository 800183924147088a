#include "driver/choose_entry.h"

#include "host/host_calls.h"
#include "rules/table.h"

int16_t choose_entry() {
  conversion_table.menu.count = static_cast<int8_t>(conversion_table.entry_count);
  MenuStatus status = 0;
  // An entry chosen is converted at once, and the pass asks for the state
  // block first (convert_lines): the editor may send it with its answer.
  int16_t item = host_menu(&status, &conversion_table.menu, 1, true);
  if (item == -1) return -1;  // no request was made; status is not set
  return entry_from_answer(status, item, conversion_table.entry_count);
}
