#include "muro-host/menu/pick_layout.h"

#include <algorithm>
#include <cstdio>

#include "muro-host/text/locale_text.h"

namespace {

// The key help, longest first; the shortest still says how to leave.
constexpr const char* KEY_HELPS[] = {
    "  arrows or number: move   Enter: choose   Esc or q: leave",
    "  arrows, number: move  Enter: choose  Esc: leave",
    "  Enter: choose  Esc: leave",
    " Esc: leave",
};
// After the key help when an item is marked, longest first; none when
// neither fits.
constexpr const char* MARK_HELPS[] = {"   !: the rule has a problem", "  !: problem"};
constexpr const char BOLD[] = "\x1b[1m";
constexpr const char REVERSE[] = "\x1b[7m";
constexpr const char PLAIN[] = "\x1b[0m";
constexpr const char CLEAR_LINE_END[] = "\x1b[K";
// Before an item's label: a space and the number ("%2d ").
constexpr std::size_t ITEM_LEAD = 4;
// On a narrow terminal the labels are cut to leave the previews this much
// room, or half the line when that is less.
constexpr std::size_t PREVIEW_ROOM = 16;

// A line being drawn: its bytes and the columns they take.
struct Line {
  std::string bytes;
  std::size_t columns = 0;

  void text(const std::string& shown) {
    bytes += shown;
    columns += locale_text_columns(shown);
  }
  void escape(const char* sequence) { bytes += sequence; }
};

std::string cut(const std::string& text, std::size_t columns) {
  return text.substr(0, locale_fit_columns(text, columns));
}

// `text` in `columns`, ended with the cut mark when it does not fit.
std::string cut_marked(const std::string& text, std::size_t columns, const std::string& mark) {
  if (locale_text_columns(text) <= columns) return text;
  std::size_t mark_columns = locale_text_columns(mark);
  if (columns < mark_columns) return "";
  return cut(text, columns - mark_columns) + mark;
}

bool has_problem(const PickTexts& texts, int item) {
  return texts.problems.size() >= static_cast<std::size_t>(item) && !texts.problems[item - 1].empty();
}

bool any_problem(const PickTexts& texts) {
  return std::any_of(texts.problems.begin(), texts.problems.end(), [](const std::string& p) { return !p.empty(); });
}

// The whole preview where it fits, else the result alone, else the result
// cut with the mark.
std::string preview_in(const PickTexts& texts, const std::string& result, std::size_t columns) {
  std::string whole = texts.preview_lead + result;
  if (locale_text_columns(whole) <= columns) return whole;
  return cut_marked(result, columns, texts.cut_mark);
}

std::size_t longest_label(const PickTexts& texts) {
  std::size_t longest = 0;
  for (const std::string& label : texts.labels) longest = std::max(longest, locale_text_columns(label));
  return longest;
}

// The labels' column: as wide as the program asked, or as the longest label
// when it asked for nothing; with previews, no wider than the longest label,
// so that the previews stand beside the labels, and narrow enough to leave
// them room.
std::size_t label_columns(const PickTexts& texts, std::size_t line_room) {
  std::size_t longest = longest_label(texts);
  std::size_t columns = texts.width > 0 ? texts.width : longest;
  std::size_t room = line_room > ITEM_LEAD ? line_room - ITEM_LEAD : 0;
  if (!texts.preview_note.empty()) {
    std::size_t previews = std::min(PREVIEW_ROOM, room / 2);
    columns = std::min({columns, longest, room > previews + 2 ? room - previews - 2 : 0});
  }
  return std::min(columns, room);
}

// After the title, as room allows: which line the previews are of, and
// which items are shown when not all are; the line's note shortens first.
Line title_line(const PickTexts& texts, const ItemWindow& window, int count, std::size_t line_room) {
  Line line;
  line.escape(BOLD);
  line.text(' ' + cut(texts.title, line_room > 1 ? line_room - 1 : 0));
  std::string place;
  if (window.rows < count)
    place = std::to_string(window.first) + "-" + std::to_string(window.first + window.rows - 1) +
            " of " + std::to_string(count);
  std::vector<std::string> choices;
  if (!texts.preview_note.empty()) {
    const std::string& note = texts.preview_note;
    if (!place.empty())
      choices = {"  preview of " + note + "  " + place, "  " + note + "  " + place, " " + note + " " + place};
    choices.push_back("  preview of " + note);
    choices.push_back("  " + note);
  }
  if (!place.empty()) choices.push_back("  " + place);
  for (const std::string& extra : choices) {
    if (line.columns + locale_text_columns(extra) <= line_room) {
      line.text(extra);
      break;
    }
  }
  line.escape(PLAIN);
  return line;
}

Line item_line(const PickTexts& texts, int item, bool selected, std::size_t columns,
               std::size_t line_room) {
  Line line;
  line.text(has_problem(texts, item) ? std::string(1, PROBLEM_MARK) : " ");
  if (selected) line.escape(REVERSE);
  char number[16];
  std::snprintf(number, sizeof number, "%2d ", item);
  line.text(cut(number, line_room - line.columns));
  std::string label =
      cut_marked(texts.labels[item - 1], std::min(columns, line_room - line.columns), texts.cut_mark);
  line.text(label);
  std::size_t pad = std::min(columns - locale_text_columns(label), line_room - line.columns);
  line.text(std::string(pad, ' '));
  if (selected) line.escape(PLAIN);
  const std::string& preview = texts.previews.size() >= static_cast<std::size_t>(item)
                                   ? texts.previews[item - 1]
                                   : std::string();
  if (!texts.preview_note.empty() && !preview.empty() && line.columns + 2 < line_room)
    line.text("  " + preview_in(texts, preview, line_room - line.columns - 2));
  return line;
}

// The selected item's problem, or nothing when it has none.
Line problem_line(const PickTexts& texts, int selected, std::size_t line_room) {
  Line line;
  if (has_problem(texts, selected))
    line.text(cut_marked(std::string(1, PROBLEM_MARK) + ' ' + texts.problems[selected - 1], line_room, texts.cut_mark));
  return line;
}

Line help_line(std::size_t line_room, bool marked) {
  Line line;
  if (marked) {
    for (const char* help : KEY_HELPS)
      for (const char* mark_help : MARK_HELPS)
        if (locale_text_columns(help) + locale_text_columns(mark_help) <= line_room) {
          line.text(std::string(help) + mark_help);
          return line;
        }
  }
  for (const char* help : KEY_HELPS) {
    if (locale_text_columns(help) <= line_room || help == KEY_HELPS[std::size(KEY_HELPS) - 1]) {
      line.text(cut(help, line_room));
      break;
    }
  }
  return line;
}

}  // namespace

PickDrawing draw_pick_list(const PickTexts& texts, const PickState& state, ItemWindow* window,
                           const TerminalSize& size) {
  const std::size_t line_room = static_cast<std::size_t>(std::max(size.columns - 1, 1));
  const int count = static_cast<int>(texts.labels.size());
  const bool marked = any_problem(texts);
  const bool problem = marked && size.rows >= 4;
  const bool title = size.rows >= 3;
  const bool help = size.rows >= 2;
  const int item_rows = std::max(size.rows - (problem ? 1 : 0) - (title ? 1 : 0) - (help ? 1 : 0), 1);

  window->rows = std::min(count, item_rows);
  if (state.current < window->first) window->first = state.current;
  if (state.current >= window->first + window->rows) window->first = state.current - window->rows + 1;
  window->first = std::clamp(window->first, 1, std::max(count - window->rows + 1, 1));

  std::vector<Line> lines;
  if (title) lines.push_back(title_line(texts, *window, count, line_room));
  const std::size_t columns = label_columns(texts, line_room);
  for (int item = window->first; item < window->first + window->rows; ++item)
    lines.push_back(item_line(texts, item, item == state.current, columns, line_room));
  if (count == 0) {
    Line none;
    none.text(cut("  (no rules)", line_room));
    lines.push_back(none);
  }
  if (problem) lines.push_back(problem_line(texts, state.current, line_room));
  if (help) lines.push_back(help_line(line_room, marked));

  PickDrawing drawing;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) drawing.bytes += "\r\n";
    drawing.bytes += lines[i].bytes;
    drawing.bytes += CLEAR_LINE_END;
    drawing.widths.push_back(lines[i].columns);
  }
  drawing.bytes += "\x1b[J";
  return drawing;
}
