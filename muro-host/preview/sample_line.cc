/*
 * Picks the one line the previews are made on. The range of lines to search is settled first, then
 * the cursor's line is tried, then the range from its top down. Line numbers count from 1, so 0
 * can stand for none chosen.
 */
#include "muro-host/preview/sample_line.h"

#include <algorithm>

bool is_numeric_text(const char* text, std::size_t length) {
  std::size_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  return i < length && ((text[i] >= '0' && text[i] <= '9') || text[i] == '-');
}

PreviewSample choose_sample(const HostText& text, const EditorView& view, int cursor_line) {
  // The lines the pass walks: the block (its far end at the cursor when it
  // follows it), in either order, or every line.
  int count = static_cast<int>(line_count(text));
  int first = 1, last = count;
  if (view.block) {
    first = view.block_first;
    last = view.block_follows_cursor ? cursor_line : view.block_last;
    if (first > last) std::swap(first, last);
    // Cut to the text only after the swap: a block from 9 back to 3 in a text of 5 lines becomes 3
    // to 5. An empty text gives last 0, below first, so no line is read.
    first = std::max(first, 1);
    last = std::min(last, count);
  }
  auto numeric = [&](int number) {
    const HostLine& line = text.lines[number - 1];
    return is_numeric_text(line_text(text, line), line.length);
  };
  int chosen = 0;
  if (cursor_line >= first && cursor_line <= last && numeric(cursor_line)) {
    chosen = cursor_line;
  } else {
    for (int number = first; number <= last && !chosen; ++number)
      if (numeric(number)) chosen = number;
  }
  PreviewSample sample;
  if (chosen) {
    const HostLine& line = text.lines[chosen - 1];
    sample.line = chosen;
    sample.text.assign(line_text(text, line), line.length);
  }
  return sample;
}
