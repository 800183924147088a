// Putting the rule table in front of the user.
#pragma once

#include <cstdint>

// Shows the loaded labels as the editor's pick-list and returns the chosen
// entry counted from 0, or -1 when nothing was chosen. An item number that
// names no entry of the table counts as no choice.
int16_t choose_entry();

// The entry an answer names: the item number under status 0 or 2, less 1,
// when it lies within the table; -1 otherwise.
int16_t entry_from_answer(uint16_t status, int16_t item, int16_t entry_count);
