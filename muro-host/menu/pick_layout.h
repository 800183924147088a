// The terminal pick-list's drawing, apart from the terminal: what each line
// shows at a given size, so that every size can be tested without one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "muro-host/menu/pick_keys.h"

struct TerminalSize {
  int rows = 24;
  int columns = 80;
};

// What the list shows, in the locale's encoding.
struct PickTexts {
  std::string title;
  std::vector<std::string> labels;  // the items, numbered from 1
  std::size_t width = 0;            // the items' width the program asked for, in columns; 0: none
  // Which line the previews are made on ("line 3"); empty: no preview column.
  std::string preview_note;
  // Before each preview: the sample line and the arrow ("120 → "), left
  // out first where a preview does not fit.
  std::string preview_lead;
  std::vector<std::string> previews;  // beside each item, its result: "47.24 in"; empty until it is in
  // Each item's problem, as the rule checker words it; "" for none. A
  // marked item has PROBLEM_MARK before its number, and the selected
  // one's problem shows below the list.
  std::vector<std::string> problems;
  // What ends a text cut short: "…", or "~" where the locale cannot show it.
  std::string cut_mark = "~";
};

// Before the number of an item whose rule has a problem.
constexpr char PROBLEM_MARK = '!';

// The items on the screen: scrolled so that the selection is among them.
struct ItemWindow {
  int first = 1;  // the first item shown, from 1
  int rows = 0;   // how many are shown
};

struct PickDrawing {
  // The lines from the drawing's first on, separated by CR LF; none is
  // wider than the terminal, so none wraps. The last has no line break, so
  // that a drawing as high as the terminal does not scroll its first line
  // away; the cursor is left at its end, and below it the screen is
  // cleared.
  std::string bytes;
  std::vector<std::size_t> widths;  // the columns each line takes, in order
};

// Draws the list at `size`, scrolling *window with the selection. The
// title line, the items, the selected item's problem (when some item has
// one) and the key help take the rows there are; with fewer than four rows
// the problem's line goes, with fewer than three the title, with one the
// help too, and the selected item always shows. The key help is the
// longest that fits, and it always says how to leave (and, where it fits,
// what PROBLEM_MARK means). A preview that does not fit loses its lead
// first; a preview or a label that still does not fit is cut with the cut
// mark, so that no cut number passes for a whole one.
PickDrawing draw_pick_list(const PickTexts& texts, const PickState& state, ItemWindow* window,
                           const TerminalSize& size);
