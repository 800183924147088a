// Putting the rule table in front of the user.
#pragma once

#include <cstdint>

#include "rules/menu_choice.h"

// Shows the loaded labels as the editor's pick-list and returns the chosen
// entry counted from 0, or -1 when nothing was chosen. An item number that
// names no entry of the table counts as no choice (entry_from_answer).
int16_t choose_entry();
