// The lines a run's pass walks over the editor's text, worked out as the
// program works them out from the state block it is sent, and what the
// program's own tests make of them: which are numeric, and which of those
// hold no number (convert/line_range.h, convert/read_number.h).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/line_range.h"
#include "muro-host/link/request_server.h"
#include "muro-host/text/host_text.h"

// The lines the pass walks over a text of `line_count` lines seen as `view`
// with the cursor on `cursor_line` (1-based): the block, or the whole
// text; only lines the text has.
LineRange view_pass_range(const EditorView& view, int cursor_line, int line_count);

// True for a numeric line from which the program's reader takes no number
// ("-", "---", "- 2 kg"): the pass rewrites it all the same, as zero.
bool holds_no_number(std::string_view line);

// The numeric lines of `range` among `lines` (each line's text, without its
// ending; lines[0] is line 1), and those of them that hold no number.
struct NumericLines {
  int count = 0;
  std::vector<int> without_number;  // line numbers, ascending
};
NumericLines numeric_lines(std::span<const std::string_view> lines, LineRange range);

// The same for the lines of `text` as they now stand, over the range the
// pass walks with `view` and the cursor on `cursor_line`.
NumericLines numeric_lines_of(const HostText& text, const EditorView& view, int cursor_line);

// The most line numbers that line_numbers_words lists before "and N more".
constexpr std::size_t LISTED_LINES_MAX = 5;

// "1, 3", or "1, 2, 3, 4, 5 and 7 more": the numbers, each moved by
// `offset` (a region that starts `offset` lines into a longer text).
std::string line_numbers_words(const std::vector<int>& numbers, long offset);

// "2 lines held no number and were rewritten: 1, 3" (`done`), or "2 lines
// hold no number and will be rewritten: 1, 3"; `lines` not empty, each
// moved by `offset`.
std::string no_number_words(const std::vector<int>& lines, long offset, bool done);
