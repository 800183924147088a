// The conversion pass: every numeric line of the marked block, or of the
// whole text, rewritten through the chosen rule.
#pragma once

#include <cstdint>

#include "host/line_limits.h"

// The line being worked on: the editor's text, then the printed result.
extern char line_buffer[LINE_BUFFER_SIZE];

// The first and last request line of the pass, ascending.
struct LineRange {
  int first;
  int last;
};

struct EditorState;
// The range the state block names: the marked block (its far end at the
// cursor when the block follows it), or the whole text. Line numbers run
// from 1 to 32767; a range holding none of them is empty (first > last).
LineRange pass_range(const EditorState& state);

// True when the line's first byte after its leading spaces is a digit or '-'.
bool is_numeric_line(const char* text);

// Rewrites the numeric lines of the range with entry `entry_index` of the
// loaded rule table. An arithmetic fault ends the program on the line it
// arises on.
void convert_lines(int16_t entry_index);
