#include "muro-host/output/unified_diff.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <vector>

#include "muro-host/base/control_escape.h"

namespace {

// A text as the lines that diff sees: each up to and including a line feed,
// the last one perhaps without.
std::vector<std::string_view> diff_lines(const std::string& text) {
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::size_t size = end == std::string_view::npos ? rest.size() : end + 1;
    lines.push_back(rest.substr(0, size));
    rest.remove_prefix(size);
  }
  return lines;
}

std::string joined(std::span<const std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) text += line;
  return text;
}

// Lines old_start .. old_start + old_count of the old text became lines
// new_start .. new_start + new_count of the new one, from 0.
struct Change {
  std::size_t old_start, old_count, new_start, new_count;
  std::size_t old_end() const { return old_start + old_count; }
  std::size_t new_end() const { return new_start + new_count; }
};

// Runs of paired lines that differ, when both texts have as many lines.
std::vector<Change> paired_changes(const std::vector<std::string_view>& old_lines,
                                   const std::vector<std::string_view>& new_lines) {
  std::vector<Change> changes;
  for (std::size_t i = 0; i < old_lines.size(); ++i) {
    if (old_lines[i] == new_lines[i]) continue;
    if (!changes.empty() && changes.back().old_end() == i) {
      ++changes.back().old_count;
      ++changes.back().new_count;
    } else {
      changes.push_back({i, 1, i, 1});
    }
  }
  return changes;
}

// Everything between the common start and the common end, as one change.
std::vector<Change> one_change(const std::vector<std::string_view>& old_lines,
                               const std::vector<std::string_view>& new_lines) {
  std::size_t shorter = std::min(old_lines.size(), new_lines.size());
  std::size_t head = 0;
  while (head < shorter && old_lines[head] == new_lines[head]) ++head;
  std::size_t tail = 0;
  while (tail < shorter - head && old_lines[old_lines.size() - 1 - tail] == new_lines[new_lines.size() - 1 - tail])
    ++tail;
  if (head == old_lines.size() && head == new_lines.size()) return {};
  return {{head, old_lines.size() - head - tail, head, new_lines.size() - head - tail}};
}

// A file name for a header line, C-quoted where a plain one would be read
// otherwise; a label only where it holds a control character.
std::string header_name(std::string_view name, bool label) {
  bool plain = label ? name.find('\t') == std::string_view::npos && !holds_controls(name)
                     : std::none_of(name.begin(), name.end(), [](char c) {
                         unsigned char b = static_cast<unsigned char>(c);
                         return b <= ' ' || b >= 0x7F || c == '"' || c == '\\';
                       });
  if (plain) return std::string(name);
  std::string out = "\"";
  for (char c : name) {
    unsigned char b = static_cast<unsigned char>(c);
    const char* named = nullptr;
    switch (c) {
      case '\a': named = "\\a"; break;
      case '\b': named = "\\b"; break;
      case '\t': named = "\\t"; break;
      case '\n': named = "\\n"; break;
      case '\v': named = "\\v"; break;
      case '\f': named = "\\f"; break;
      case '\r': named = "\\r"; break;
      case '"': named = "\\\""; break;
      case '\\': named = "\\\\"; break;
      default: break;
    }
    if (named) {
      out += named;
    } else if (b < ' ' || b >= 0x7F) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", b);
      out += octal;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// "a,b" of a hunk header: the first line from 1 and the count, the count
// left off when it is 1.
std::string hunk_range(std::size_t start, std::size_t count, std::size_t offset) {
  std::string range = std::to_string(offset + (count == 0 ? start : start + 1));
  if (count != 1) range += ',' + std::to_string(count);
  return range;
}

void put_line(std::string* out, char mark, std::string_view line) {
  *out += mark;
  *out += line;
  if (line.empty() || line.back() != '\n') *out += "\n\\ No newline at end of file\n";
}

void put_hunk(std::string* out, std::span<const Change> changes, const std::vector<std::string_view>& old_lines,
              const std::vector<std::string_view>& new_lines, std::size_t offset) {
  const Change& first = changes.front();
  const Change& last = changes.back();
  std::size_t before = std::min(first.old_start, DIFF_CONTEXT_LINES);
  std::size_t after = std::min(old_lines.size() - last.old_end(), DIFF_CONTEXT_LINES);
  std::size_t old_start = first.old_start - before;
  std::size_t new_start = first.new_start - before;
  *out += "@@ -" + hunk_range(old_start, last.old_end() + after - old_start, offset) + " +" +
          hunk_range(new_start, last.new_end() + after - new_start, offset) + " @@\n";
  std::size_t context = old_start;  // the next unchanged line to show
  for (const Change& change : changes) {
    for (; context < change.old_start; ++context) put_line(out, ' ', old_lines[context]);
    for (std::size_t i = change.old_start; i < change.old_end(); ++i) put_line(out, '-', old_lines[i]);
    for (std::size_t i = change.new_start; i < change.new_end(); ++i) put_line(out, '+', new_lines[i]);
    context = change.old_end();
  }
  for (; context < last.old_end() + after; ++context) put_line(out, ' ', old_lines[context]);
}

}  // namespace

std::string unified_diff(std::span<const std::string_view> before, std::span<const std::string_view> after,
                         std::string_view old_name, std::string_view new_name, const DiffLayout& layout) {
  assert(before.size() == after.size() && "the pass rewrites lines in place");
  std::string old_text = joined(before), new_text = joined(after);
  std::vector<std::string_view> old_lines = diff_lines(old_text), new_lines = diff_lines(new_text);
  std::vector<Change> changes = old_lines.size() == new_lines.size() ? paired_changes(old_lines, new_lines)
                                                                     : one_change(old_lines, new_lines);
  if (changes.empty()) return "";

  std::string out = "--- " + header_name(old_name, layout.names_are_labels) + "\n+++ " +
                    header_name(new_name, layout.names_are_labels) + "\n";
  // Changes whose context would touch or overlap share a hunk.
  std::size_t first = 0;
  for (std::size_t i = 1; i <= changes.size(); ++i) {
    if (i < changes.size() && changes[i].old_start - changes[i - 1].old_end() <= 2 * DIFF_CONTEXT_LINES) continue;
    put_hunk(&out, std::span(changes).subspan(first, i - first), old_lines, new_lines, layout.line_offset);
    first = i;
  }
  return out;
}
