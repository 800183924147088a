// The pick-list on the terminal: shown on standard output, worked from
// standard input, both a terminal.
#pragma once

#include <string>

#include "host/link_protocol.h"

enum PickOutcome {
  PICK_CHOSEN,           // `item` (from 1) was chosen
  PICK_LEFT,             // Esc or q: no choice
  PICK_PROGRAM_GONE,     // the program closed the link while the list was shown
  PICK_TERMINAL_FAILED,  // the terminal could not be set up or read; `error` says why
};

struct PickResult {
  PickOutcome outcome = PICK_LEFT;
  int item = 0;
  std::string error;
};

// Shows `menu` (its title and labels in Shift-JIS or UTF-8, shown in the
// locale's encoding; items `width` columns wide, counted in Shift-JIS
// bytes) and waits for a key. `link_fd` is watched so that a
// program that ends meanwhile ends the wait. The terminal's settings are
// put back on every way out, a signal included (signal_guard.h).
PickResult run_pick_list(const MenuView& menu, int link_fd);
