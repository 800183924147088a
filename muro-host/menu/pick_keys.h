// The keys of the terminal pick-list and what they do to its selection,
// apart from any terminal so that they can be tested by feeding bytes.
#pragma once

#include <cstddef>

enum PickKey {
  KEY_INCOMPLETE,  // the bytes so far may start a longer key: wait for more
  KEY_UP,
  KEY_DOWN,
  KEY_HOME,
  KEY_END,
  KEY_ENTER,
  KEY_LEAVE,       // Esc alone, q
  KEY_DIGIT,       // '0' to '9'; the digit is in *digit
  KEY_OTHER,       // ignored
};

// Decodes the key at the start of `bytes` (`size` > 0) and sets *used to
// the bytes it took. A lone Esc reads as KEY_INCOMPLETE unless `final` says
// no more bytes are coming (the caller waited a moment), when it is
// KEY_LEAVE; so is an unfinished escape sequence, whose bytes are dropped.
PickKey decode_key(const unsigned char* bytes, std::size_t size, bool final, std::size_t* used,
                   int* digit);

// The pick-list's selection while keys arrive.
struct PickState {
  int count = 0;     // items, numbered from 1
  int current = 1;   // the highlighted item (1 when there are none)
  int typed = 0;     // the number typed so far, 0 when none
  bool done = false;
  bool chosen = false;  // done with `current` chosen; otherwise left without a choice
};

// Applies one key. Arrows move and stop at the ends; digits select the
// typed number when the list has it (so 1 then 2 reach item 12 of 12 or
// more), or else the last digit alone; Enter chooses (nothing, on an empty
// list); Esc and q leave.
void apply_key(PickState* state, PickKey key, int digit);
