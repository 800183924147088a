#include "muro-host/output/text_lines.h"

#include <cstring>

namespace {

// The lines lie in the original bytes one after another, each followed by
// its ending. A rewritten line's record does not say where it lay, but it
// ends where its ending starts: no line's text holds a CR or an LF.
template <typename Visit>
void for_each_line_as_read(const HostText& text, Visit visit) {
  std::string_view original = text.original;
  std::size_t at = 0;
  for (const HostLine& line : text.lines) {
    std::size_t length = line.length;
    std::size_t ending = ending_size(line.ending);
    if (line.edited) {
      // The text's own line breaks are all of one style: the line's ending
      // starts at the first byte of that style's break.
      const char* found =
          ending ? static_cast<const char*>(std::memchr(original.data() + at, ending_pair(line.ending)[0],
                                                        original.size() - at))
                 : nullptr;
      length = (found ? found - original.data() : original.size()) - at;
    }
    visit(line, original.substr(at, length), original.substr(at, length + ending));
    at += length + ending;
  }
}

}  // namespace

std::vector<std::string_view> lines_as_read(const HostText& text) {
  std::vector<std::string_view> lines;
  lines.reserve(line_count(text));
  for_each_line_as_read(text, [&](const HostLine&, std::string_view, std::string_view whole) {
    lines.push_back(whole);
  });
  return lines;
}

std::vector<std::string_view> line_texts_as_read(const HostText& text) {
  std::vector<std::string_view> lines;
  lines.reserve(line_count(text));
  for_each_line_as_read(text, [&](const HostLine&, std::string_view line, std::string_view) {
    lines.push_back(line);
  });
  return lines;
}

std::vector<std::string_view> lines_now(const HostText& text, const std::string& bytes) {
  std::vector<std::string_view> lines;
  lines.reserve(line_count(text));
  std::string_view all = bytes;
  std::size_t at = 0;
  for (const HostLine& line : text.lines) {
    std::size_t size = line.length + ending_size(line.ending);
    lines.push_back(all.substr(at, size));
    at += size;
  }
  return lines;
}

std::size_t changed_line_count(const HostText& text) {
  if (!text_changed(text)) return 0;
  if (!text.recount) return text.lines_differing;
  std::size_t changed = 0;
  for_each_line_as_read(text, [&](const HostLine& line, std::string_view before, std::string_view) {
    if (line.edited && std::string_view(line_text(text, line), line.length) != before) ++changed;
  });
  return changed;
}
