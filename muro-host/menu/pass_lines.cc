/*
 * Works out which lines a pass will cover and words the notes about numeric lines that hold no
 * number. The view and cursor become a state block, `pass_range` turns that into a line range, and
 * the lines in it are tested first for being numeric, then for yielding a number. Line numbers
 * count from 1 here, while the state block counts from 0.
 */
#include "muro-host/menu/pass_lines.h"

#include <algorithm>
#include <cstdint>

#include "convert/read_number.h"
#include "host/line_limits.h"

LineRange view_pass_range(const EditorView& view, int cursor_line, int line_count) {
  EditorState state = {};
  state.block_follows_cursor = view.block_follows_cursor ? 1 : 0;
  state.block_active = view.block ? 1 : 0;
  // The first line, 1 here, goes into the state block as 0; the block's ends shift the same way.
  state.cursor_line = static_cast<int16_t>(cursor_line - 1);
  state.line_count = static_cast<int16_t>(line_count);
  state.block_start = static_cast<int16_t>(view.block_first - 1);
  state.block_end = static_cast<int16_t>(view.block_last - 1);
  LineRange range = pass_range(state);
  range.last = std::min(range.last, line_count);
  return range;
}

namespace {

// For a numeric line: whether the reader takes no number from it.
bool reads_none(std::string_view line) {
  // The reader wants the zero the program's line buffer ends in.
  char text[LINE_BUFFER_SIZE];
  // One byte stays free for the ending zero, so a longer line is read only as far as the buffer
  // holds.
  std::size_t length = std::min(line.size(), sizeof text - 1);
  line.copy(text, length);
  text[length] = '\0';
  return reads_no_number(text);
}

}  // namespace

bool holds_no_number(std::string_view line) {
  // The numeric test comes first, so a line of plain words gives false although it has no number
  // either.
  return is_numeric_line(line.data(), line.size()) && reads_none(line);
}

NumericLines numeric_lines(std::span<const std::string_view> lines, LineRange range) {
  NumericLines numeric;
  // Bounds the index below for callers that pass a range of their own.
  int last = std::min(range.last, static_cast<int>(lines.size()));
  for (int number = range.first; number <= last; ++number) {
    std::string_view line = lines[number - 1];
    if (!is_numeric_line(line.data(), line.size())) continue;
    ++numeric.count;
    if (reads_none(line)) numeric.without_number.push_back(number);
  }
  return numeric;
}

NumericLines numeric_lines_of(const HostText& text, const EditorView& view, int cursor_line) {
  std::vector<std::string_view> lines;
  lines.reserve(line_count(text));
  for (const HostLine& line : text.lines) lines.emplace_back(line_text(text, line), line.length);
  return numeric_lines(lines, view_pass_range(view, cursor_line, static_cast<int>(lines.size())));
}

std::string line_numbers_words(const std::vector<int>& numbers, long offset) {
  std::string words;
  // Six numbers are all listed; seven give the first five "and 2 more".
  std::size_t listed = std::min(numbers.size(), LISTED_LINES_MAX);
  // Five and one more read better as six numbers than as "and 1 more".
  if (numbers.size() == LISTED_LINES_MAX + 1) listed = numbers.size();
  for (std::size_t i = 0; i < listed; ++i) {
    if (i > 0) words += ", ";
    words += std::to_string(numbers[i] + offset);
  }
  if (listed < numbers.size()) words += " and " + std::to_string(numbers.size() - listed) + " more";
  return words;
}

std::string no_number_words(const std::vector<int>& lines, long offset, bool done) {
  bool one = lines.size() == 1;
  std::string count = std::to_string(lines.size()) + (one ? " line " : " lines ");
  std::string verb = done ? (one ? "held no number and was" : "held no number and were")
                          : (one ? "holds no number and will be" : "hold no number and will be");
  return count + verb + " rewritten: " + line_numbers_words(lines, offset);
}
