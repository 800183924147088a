// The text that muro-host holds for its child: the file's bytes split into
// lines, each line's ending kept as the file had it, and the lines that the
// child rewrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/link_protocol.h"
#include "muro-host/text/edit_store.h"
#include "muro-host/text/text_bytes.h"

// The most lines the child can address (line numbers are 16-bit signed).
constexpr std::size_t HOST_LINES_MAX = 32767;

// The most bytes such a text can take: every line at its longest, ending
// in CR LF. A longer input is refused before it is all read.
constexpr std::size_t HOST_TEXT_BYTES_MAX = HOST_LINES_MAX * (LINE_TEXT_MAX + 2);

// How a line ended in the file.
enum LineEnding : uint8_t { ENDING_NONE, ENDING_LF, ENDING_CRLF, ENDING_CR };

// The bytes of `ending` as the file had them, as two bytes, the unused ones
// zero.
inline const char* ending_pair(LineEnding ending) {
  static constexpr char PAIRS[4][2] = {{0, 0}, {'\n', 0}, {'\r', '\n'}, {'\r', 0}};
  return PAIRS[ending];
}
inline std::size_t ending_size(LineEnding ending) {
  // A table: the lines' loops (the split, the store, the output) look it up
  // for every line.
  static constexpr uint8_t SIZES[4] = {0, 1, 2, 1};
  return SIZES[ending];
}

// One line: where its text lies (in the original bytes or, once rewritten,
// in the edit store) and how it ended.
struct HostLine {
  uint32_t offset;
  uint16_t length;
  LineEnding ending;
  bool edited;
};

struct HostText {
  TextBytes original;  // the bytes as read; never changed, so a failed run can give them back
  EditStore edits;     // texts of rewritten lines, each with its ending, one after another
  std::size_t edits_live = 0;  // bytes of `edits` that lines still use
  std::vector<HostLine> lines;
  // Lines now differing from the original, counted as each line is first
  // rewritten (where its original text is still at hand). A line rewritten
  // a second time makes the count unknown until the lines are compared.
  std::size_t lines_differing = 0;
  bool recount = false;
  // The line (1-based) whose text and ending end the edit store; 0: none.
  long store_ends_with = 0;
};

// Splits `bytes` into lines and takes them over. The line-break style is
// found once for the whole text: a text with an LF anywhere has its lines
// ended by LF or CR LF, one without any by CR; a last line without a line
// break keeps none. No line's text holds a CR or an LF. On a text that
// muro-host cannot hold (a zero byte, a lone CR among LF line breaks, a line
// over LINE_TEXT_MAX bytes, more than HOST_LINES_MAX lines) returns false and
// sets *err to one line that starts with "NAME:LINE: ".
bool text_from_bytes(HostText* text, TextBytes bytes, const char* name, std::string* err);

inline const char* line_text(const HostText& text, const HostLine& line) {
  return (line.edited ? text.edits.data() : text.original.data()) + line.offset;
}

inline std::size_t line_count(const HostText& text) { return text.lines.size(); }

// Whether some line was given a new text (a line may have been given its
// old text back since).
inline bool text_changed(const HostText& text) { return text.lines_differing > 0; }

// Replaces the text of line `number` (1-based); a number outside the text
// changes nothing. `length` is at most LINE_TEXT_MAX. Texts that no line
// uses (a later rewrite replaced them) are dropped from the edit store once
// they outweigh the live ones, so a program that rewrites the same lines
// over and over cannot make it grow without end. A few short unchanged lines
// between the line last rewritten and this one are copied into the store
// before it, so that a pass in line order leaves what it rewrote in few
// pieces (for_each_piece).
void text_put_line(HostText* text, long number, const char* bytes, std::size_t length);

// The whole text as it now stands, each line with its own ending.
std::string text_bytes(const HostText& text);

// The same bytes in order, handed to `put(bytes, size)` in as few pieces as
// the lines allow: lines whose bytes lie one after another (a run of lines
// as they were read, or lines rewritten in order) are one piece.
template <typename Put>
void for_each_piece(const HostText& text, Put put) {
  // A piece lies in one store: one that ends where the other begins (a
  // mapped text has no zero byte after it) is still two.
  const char* piece = nullptr;
  std::size_t size = 0;
  bool piece_edited = false;
  const char* const edits = text.edits.data();
  const char* const original = text.original.data();
  for (const HostLine& line : text.lines) {
    const char* bytes = (line.edited ? edits : original) + line.offset;
    std::size_t n = line.length + ending_size(line.ending);
    if (bytes == piece + size && line.edited == piece_edited) {
      size += n;
      continue;
    }
    if (size) put(piece, size);
    piece = bytes;
    size = n;
    piece_edited = line.edited;
  }
  if (size) put(piece, size);
}
