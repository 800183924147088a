// The conversion pass: every numeric line of the marked block, or of the
// whole text, rewritten through the chosen rule.
#pragma once

#include <cstdint>

#include "convert/line_range.h"
#include "host/line_limits.h"

// The line being worked on: the editor's text, then the printed result.
extern char line_buffer[LINE_BUFFER_SIZE];

// Rewrites the numeric lines of the range with entry `entry_index` of the
// loaded rule table. An arithmetic fault ends the program on the line it
// arises on.
void convert_lines(int16_t entry_index);
