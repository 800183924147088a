/*
 * Settles on a line number within the pass's range, then copies that line's text into the sample.
 */
#include "muro-host/menu/sample_line.h"

#include "convert/line_range.h"
#include "muro-host/menu/pass_lines.h"

PreviewSample choose_sample(const HostText& text, const EditorView& view, int cursor_line) {
  int count = static_cast<int>(line_count(text));
  LineRange range = view_pass_range(view, cursor_line, count);
  int first = range.first, last = range.last;
  auto numeric = [&](int number) {
    const HostLine& line = text.lines[number - 1];
    return is_numeric_line(line_text(text, line), line.length);
  };
  int chosen = 0;
  // The range is tested first, so numeric never indexes lines with a cursor outside it.
  if (cursor_line >= first && cursor_line <= last && numeric(cursor_line)) {
    chosen = cursor_line;
  } else {
    // Ends at the first hit, when chosen turns non-zero; an empty range leaves 0, the sample's "no
    // line".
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
