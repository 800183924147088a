/*
 * Makes control characters visible as escapes, and tells whether a text holds such characters.
 * Both functions walk the bytes with the same tests for C0, DEL and UTF-8 C1, but a tab is escaped
 * by the one and passed over by the other.
 */
#include "muro-host/base/control_escape.h"

namespace {

constexpr unsigned char C1_LEAD = 0xC2;  // U+0080-U+009F are C2 80 to C2 9F in UTF-8

bool c0_or_del(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The length is tested before the second byte is read, so a lone C2 ending the text is no match.
bool c1_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == C1_LEAD && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

void append_hex(unsigned char c, std::string* out) {
  constexpr char DIGITS[] = "0123456789ABCDEF";
  *out += "\\x";
  *out += DIGITS[c >> 4];
  *out += DIGITS[c & 0xF];
}

}  // namespace

std::string escape_controls(std::string_view text, Backslash backslash) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\\' && backslash == Backslash::ESCAPED) {
      out += "\\\\";
    } else if (c0_or_del(c)) {
      append_hex(c, &out);
    } else if (c1_at(text, i)) {
      // U+0085 becomes \xC2\x85; stepping i here keeps its second byte from being copied raw on
      // the next round.
      append_hex(c, &out);
      append_hex(static_cast<unsigned char>(text[++i]), &out);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool holds_controls(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c0_or_del(c) && c != '\t') || c1_at(text, i)) return true;
  }
  return false;
}
