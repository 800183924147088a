// Reading the rule file one line at a time, the way a DOS text file reads.
// The loader reads through the C library; the rule check reads bytes in
// memory; both go through this one reader, so they see the same lines.
#pragma once

#include <cstddef>
#include <cstdio>

// A Ctrl-Z byte ends the file: nothing after it is read.
constexpr int CTRL_Z = 0x1A;

// What one read of a line gave.
struct RuleLine {
  bool got_any;             // false: nothing was left, no line was read
  bool at_end;              // the end of the file or a Ctrl-Z ended the read
  std::size_t kept;         // bytes kept in the buffer before its zero byte
  std::size_t full_length;  // bytes the line held, carriage returns and line feed aside
};

// Reads one line through `next_byte` (a callable that gives the next byte
// as getc does: 0 to 255, or EOF) into `buffer` of `capacity` bytes (at
// least 1), always ending it with a zero byte. Carriage returns vanish, the
// line feed ends the line and is not kept, and a Ctrl-Z or EOF ends the
// file. At most capacity - 1 bytes are kept: the rest of a longer line, up
// to its line feed, is dropped, so an over-long line gives one entry cut
// short rather than stray entries made of its tail. A zero byte is kept
// like any other; as the end of a C string it ends the line's text.
template <class NextByte>
RuleLine read_rule_line(NextByte&& next_byte, char* buffer, std::size_t capacity) {
  RuleLine line{false, false, 0, 0};
  for (;;) {
    int c = next_byte();
    if (c == EOF || c == CTRL_Z) {
      line.at_end = true;
      break;
    }
    if (c == '\r') continue;
    line.got_any = true;
    if (c == '\n') break;
    ++line.full_length;
    if (line.kept < capacity - 1) buffer[line.kept++] = static_cast<char>(c);
  }
  buffer[line.kept] = '\0';
  return line;
}

// A line whose first byte is ';' is a comment: it gives no entry and does
// not count towards the table's capacity.
inline bool is_comment_line(const char* text) { return text[0] == ';'; }
