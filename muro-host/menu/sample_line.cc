#include "muro-host/menu/sample_line.h"

#include <algorithm>

#include "convert/line_range.h"

PreviewSample choose_sample(const HostText& text, const EditorView& view, int cursor_line) {
  // The lines the pass walks, as the program works them out from the state
  // block it is sent; only those the text has.
  int count = static_cast<int>(line_count(text));
  EditorState state = {};
  state.block_follows_cursor = view.block_follows_cursor ? 1 : 0;
  state.block_active = view.block ? 1 : 0;
  state.cursor_line = static_cast<int16_t>(cursor_line - 1);
  state.line_count = static_cast<int16_t>(count);
  state.block_start = static_cast<int16_t>(view.block_first - 1);
  state.block_end = static_cast<int16_t>(view.block_last - 1);
  LineRange range = pass_range(state);
  int first = range.first, last = std::min(range.last, count);
  auto numeric = [&](int number) {
    const HostLine& line = text.lines[number - 1];
    return is_numeric_line(line_text(text, line), line.length);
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
