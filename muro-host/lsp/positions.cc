/*
 * Turns a byte offset within a line into the column a client counts, and cuts a document into
 * lines. The lines are views into the caller's text, so that text must outlive them.
 */
#include "muro-host/lsp/positions.h"

const char* position_encoding_name(PositionEncoding encoding) {
  return encoding == PositionEncoding::UTF8 ? "utf-8" : "utf-16";
}

long column_of_byte(std::string_view line, std::size_t byte, PositionEncoding encoding) {
  if (byte > line.size()) byte = line.size();
  if (encoding == PositionEncoding::UTF8) return static_cast<long>(byte);
  // A character of four bytes is two UTF-16 units; every other one is one.
  // Continuation bytes (10xxxxxx) add nothing.
  long units = 0;
  for (std::size_t at = 0; at < byte; ++at) {
    unsigned char c = static_cast<unsigned char>(line[at]);
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

std::vector<std::string_view> document_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    // Only a CR right before an LF goes; one that ends the text stays, so "a\r\nb\r" gives "a" and
    // "b\r".
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}
