// vizuzi: converts the numbers of the editor's lines through a chosen rule.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "convert/convert_lines.h"
#include "convert/fault.h"
#include "driver/choose_entry.h"
#include "host/host_calls.h"
#include "rules/table.h"

namespace {

// Both texts end in a line break, so each is followed by an empty line.
constexpr const char BANNER[] = "Vizuzi version 1.0, a number converter for the MURO editor\n";
// " - MUROから呼んでください" in Shift-JIS: start the program from MURO.
constexpr const char NOTICE[] =
    " - MURO\x82\xa9\x82\xe7\x8c\xc4\x82\xf1\x82\xc5\x82\xad\x82\xbe\x82\xb3\x82\xa2\n";

// The editor's numbered commands that bracket a run, each list in the order
// it is sent: the opening ones before the state block is read, the closing
// ones once the cursor is back. What each does is the editor's own; these
// are the only numbers vizuzi sends.
constexpr uint8_t OPENING_COMMANDS[] = {10, 2};
constexpr uint8_t CLOSING_COMMANDS[] = {1, 9, 5};

template <std::size_t N>
void send_commands(const uint8_t (&commands)[N]) {
  for (uint8_t command : commands) host_command(command);
}

// Writes a text and a line break the way a DOS text stream does: every
// line break goes out as CR LF.
void put_dos_line(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') std::fputc('\r', stdout);
    std::fputc(*p, stdout);
  }
  std::fputs("\r\n", stdout);
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  set_fp_environment();

  if (!host_present()) {
    put_dos_line(BANNER);
    put_dos_line(NOTICE);
    std::exit(1);
  }
  send_commands(OPENING_COMMANDS);
  // The state block, for the cursor to come back to, is asked for here and
  // read when the next answer is: the editor answers while the rules load.
  host_ask_state();

  if (load_table(argv) == 0) {
    int16_t entry_index = choose_entry();
    if (entry_index != -1) convert_lines(entry_index);
    free_table();
  }

  int16_t restore_line = static_cast<int16_t>(host_asked_state()->cursor_line + 1);
  host_set_cursor(restore_line, 1, 0);
  send_commands(CLOSING_COMMANDS);
  return 0;
}
