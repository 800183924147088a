// The pick-list on the terminal: on standard input and output when both
// are one, else on the controlling terminal (menu/list_terminal.h).
#pragma once

#include <string>
#include <vector>

#include "host/link_protocol.h"
#include "muro-host/menu/preview_feed.h"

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

// What the list previews beside each label: what each rule of `program`
// makes of the sample line. No previews when the sample has no line.
struct PickPreviews {
  std::string program;
  PreviewSample sample;
  PreviewFeed* feed = nullptr;  // what makes them; nullptr: no previews
  // The numeric lines of the range that hold no number, which any rule
  // rewrites: the title warns of them.
  std::vector<int> no_number_lines;
};

// Shows `menu` (the title in Shift-JIS, the labels in the rule file's
// Shift-JIS or UTF-8, shown in the locale's encoding, items `width`
// columns wide) and waits for a key, redrawing at once when the terminal is
// resized. The previews are started once the list is shown and fill in as
// they come. `problems` holds, for each item, the rule checker's line on
// its rule in UTF-8 ("" or past its end: none), which marks the item and
// shows when it is selected. `link_fd` is watched so that a program that ends meanwhile
// ends the wait. The terminal's settings are put back and the list taken
// off the screen on every way out, a signal included (base/signal_guard.h).
PickResult run_pick_list(const MenuView& menu, int link_fd, const PickPreviews& previews,
                         const std::vector<std::string>& problems);
