#include "muro-host/text/host_text.h"

#include <algorithm>
#include <cstring>

namespace {

// The lines a text of `size` bytes may have at most, as text_from_bytes
// makes room for them (pages that no line takes are never touched).
std::size_t line_room(std::size_t size) {
  return size / 8 + 1 < HOST_LINES_MAX ? size / 8 + 1 : HOST_LINES_MAX;
}

// Dead bytes the edit store may hold beyond its live ones before it is
// rebuilt.
constexpr std::size_t EDITS_SLACK = 1 << 16;

// The most bytes of unchanged lines copied into the edit store to join two
// rewritten lines into one piece. A byte copied costs its share of a fresh
// page of the store (a page fault of a few microseconds for 4 KiB); a
// piece more costs the output one more iovec, tens of nanoseconds: only
// a few short lines are worth copying.
constexpr std::size_t JOIN_BYTES_MAX = 64;

// Appends line `line`'s current text and ending to the edit store and
// points the line at it.
void store_line(HostText* text, HostLine* line, const char* bytes, std::size_t length) {
  std::size_t ending = ending_size(line->ending);
  text->edits_live += length + ending;
  line->offset = static_cast<uint32_t>(text->edits.size());
  line->length = static_cast<uint16_t>(length);
  line->edited = true;
  text->edits.append(bytes, length, ending_pair(line->ending), ending);
}

// join_to_store's work when lines lie between: out of line, so that a
// rewrite of the line right after the last keeps to few registers.
[[gnu::noinline]] void join_lines_between(HostText* text, long last, long number) {
  std::size_t bytes = 0;
  for (long k = last + 1; k < number; ++k) {
    const HostLine& between = text->lines[k - 1];
    bytes += between.length + ending_size(between.ending);
    if (between.edited || bytes > JOIN_BYTES_MAX) return;
  }
  for (long k = last + 1; k < number; ++k) {
    HostLine& between = text->lines[k - 1];
    store_line(text, &between, text->original.data() + between.offset, between.length);
  }
}

// Copies the unchanged lines between the line that ends the store and line
// `number` into it, when they are few and none is in the store already.
inline void join_to_store(HostText* text, long number) {
  long last = text->store_ends_with;
  if (last > 0 && last < number - 1) join_lines_between(text, last, number);
}

std::string where(const char* name, std::size_t line_number) {
  return std::string(name) + ":" + std::to_string(line_number) + ": ";
}

// The byte that ends the text's lines: LF when the text has one anywhere
// (a CR right before it belongs to the line break), otherwise CR. A text
// with neither has no line break to split at, whichever is chosen.
char line_break_of(std::string_view bytes) {
  return std::memchr(bytes.data(), '\n', bytes.size()) ? '\n' : '\r';
}

// Rebuilds the edit store from the edited lines' current texts alone.
[[gnu::noinline]] void compact_edits(HostText* text) {
  EditStore kept;
  kept.reserve(text->edits.size() / 2);
  for (HostLine& line : text->lines) {
    if (!line.edited) continue;
    const std::size_t offset = kept.size();
    kept.append(text->edits.data() + line.offset, line.length, ending_pair(line.ending),
                ending_size(line.ending));
    line.offset = static_cast<uint32_t>(offset);
  }
  text->edits = std::move(kept);
  text->edits_live = text->edits.size();
  text->store_ends_with = 0;
}

}  // namespace

bool text_from_bytes(HostText* text, TextBytes bytes, const char* name, std::string* err) {
  text->original = std::move(bytes);
  text->edits.clear();
  text->edits_live = 0;
  text->lines.clear();
  text->lines_differing = 0;
  text->recount = false;
  text->store_ends_with = 0;
  const char* begin = text->original.data();
  const char* end = begin + text->original.size();

  const char line_break = line_break_of(text->original);

  // One scan for a zero byte over the whole text is cheaper than one per line.
  if (const void* zero = std::memchr(begin, 0, text->original.size())) {
    const char* at = static_cast<const char*>(zero);
    std::size_t line_number = 1 + std::count(begin, at, line_break);
    *err = where(name, line_number) +
           "holds a zero byte; muro-host edits text files only";
    return false;
  }

  text->lines.reserve(line_room(text->original.size()));
  // Most texts hold no CR outside their line breaks, or none at all: only
  // a text with a CR needs its lines searched for one.
  const bool has_cr = line_break == '\n' && std::memchr(begin, '\r', text->original.size());
  const char* p = begin;
  while (p < end) {
    if (text->lines.size() == HOST_LINES_MAX) {
      *err = where(name, HOST_LINES_MAX + 1) + "too many lines (the editor holds at most " +
             std::to_string(HOST_LINES_MAX) + ")";
      return false;
    }
    const char* found = static_cast<const char*>(std::memchr(p, line_break, end - p));
    const char* text_end = found ? found : end;
    LineEnding ending = ENDING_NONE;
    if (found && line_break == '\r') {
      ending = ENDING_CR;
    } else if (found) {
      ending = ENDING_LF;
      if (text_end > p && text_end[-1] == '\r') {
        --text_end;
        ending = ENDING_CRLF;
      }
    }
    std::size_t length = text_end - p;
    // Where a text's other lines end in LF, a lone CR may still be a line
    // break to whoever wrote it: kept inside one line, it would hide the
    // lines after it, and a conversion of that line would drop them.
    if (has_cr && std::memchr(p, '\r', length)) {
      *err = where(name, text->lines.size() + 1) +
             "holds a lone CR among LF line breaks; give the text one line-break style "
             "(LF, CR LF or CR) and try again";
      return false;
    }
    if (length > LINE_TEXT_MAX) {
      *err = where(name, text->lines.size() + 1) + "line of " + std::to_string(length) +
             " bytes is too long (the editor holds at most " + std::to_string(LINE_TEXT_MAX) +
             " bytes a line)";
      return false;
    }
    text->lines.push_back(HostLine{static_cast<uint32_t>(p - begin), static_cast<uint16_t>(length),
                                   ending, false});
    p = found ? found + 1 : end;
  }
  return true;
}

void text_put_line(HostText* text, long number, const char* bytes, std::size_t length) {
  if (number < 1 || static_cast<std::size_t>(number) > text->lines.size()) return;
  HostLine& line = text->lines[number - 1];
  if (line.length == length && std::memcmp(line_text(*text, line), bytes, length) == 0) return;
  if (line.edited) {
    text->edits_live -= line.length + ending_size(line.ending);
    text->recount = true;
  } else {
    ++text->lines_differing;  // it held its original text, and the new one differs
  }
  line.edited = false;  // not in the store while it is rebuilt
  if (text->edits.size() > 2 * text->edits_live + EDITS_SLACK) compact_edits(text);
  // Room for a rewrite of every line at once, so that a pass does not move
  // the store as it grows; pages that are not written are not taken.
  if (text->edits.empty()) text->edits.reserve(text->original.size() + EDITS_SLACK);
  // The line's ending follows it in the store too, so that lines rewritten
  // one after another are one piece of the text.
  join_to_store(text, number);
  store_line(text, &line, bytes, length);
  text->store_ends_with = number;
}

std::string text_bytes(const HostText& text) {
  std::size_t size = 0;
  for (const HostLine& line : text.lines) size += line.length + ending_size(line.ending);
  std::string out;
  out.reserve(size);
  for_each_piece(text, [&out](const char* bytes, std::size_t n) { out.append(bytes, n); });
  return out;
}
