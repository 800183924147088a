// Which lines the conversion pass visits and which of them it converts:
// the range the state block names and the numeric-line test, kept apart
// from the pass so that the editor's side (muro-host's preview of a rule)
// picks its sample line by the same rules.
#pragma once

#include <cstddef>
#include <utility>

#include "host/link_protocol.h"

// Editor lines are numbered 1 to 32767; nothing outside exists to visit.
constexpr int LAST_LINE_NUMBER = 32767;

// The first and last request line of the pass, ascending.
struct LineRange {
  int first;
  int last;
};

// The range the state block names: the marked block (its far end at the
// cursor when the block follows it), or the whole text. Line numbers run
// from 1 to 32767; a range holding none of them is empty (first > last).
inline LineRange pass_range(const EditorState& state) {
  // Worked out in int, so a block ending on the last 16-bit line cannot wrap.
  int first = 1;
  int last = state.line_count;
  if (state.block_active == 1) {
    first = state.block_start + 1;
    last = (state.block_follows_cursor == 1 ? state.cursor_line : state.block_end) + 1;
  } else if (last < 1) {
    return {1, 0};  // an empty text: no line to visit
  }
  if (first > last) std::swap(first, last);
  if (first < 1) first = 1;
  if (last > LAST_LINE_NUMBER) last = LAST_LINE_NUMBER;
  return {first, last};
}

// True for the byte that makes a line numeric when it comes first after the
// leading spaces: a digit or '-'.
inline bool starts_number(char c) { return (c >= '0' && c <= '9') || c == '-'; }

// True when the line's first byte after its leading spaces is a digit or '-'.
inline bool is_numeric_line(const char* text) {
  while (*text == ' ') ++text;
  return starts_number(*text);
}

// The same test for a line of `length` bytes that need not end in a zero.
inline bool is_numeric_line(const char* text, std::size_t length) {
  std::size_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  return i < length && starts_number(text[i]);
}
