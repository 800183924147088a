#include "muro-host/text/text_encoding.h"

#include <langinfo.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Where the first byte from 0x80 on lies; the text's size when there is
// none. Many bytes at a time: most texts are mostly ASCII, and an ASCII
// text is scanned whole before its run can go on.
std::size_t first_non_ascii(std::string_view text) {
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 32 <= text.size(); i += 32) {
    std::uint64_t words[4];
    std::memcpy(words, text.data() + i, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3]) & HIGH_BITS) break;
  }
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (word & HIGH_BITS) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

// Upper case, without dashes and underscores: "Shift_JIS" and "SHIFT-JIS"
// are one name. ASCII letters alone: a name is the same in every locale.
std::string plain_name(std::string_view name) {
  std::string out;
  for (char c : name)
    if (c != '-' && c != '_') out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

}  // namespace

TextEncoding codeset_encoding(std::string_view codeset) {
  std::string name = plain_name(codeset);
  if (name == "UTF8") return TextEncoding::UTF8;
  for (const char* sjis : {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MSKANJI", "IBM943"})
    if (name == sjis) return TextEncoding::SHIFT_JIS;
  return TextEncoding::UNKNOWN;
}

TextEncoding locale_encoding() { return codeset_encoding(nl_langinfo(CODESET)); }

TextEncoding decide_text_encoding(std::string_view text, TextEncoding rule_file, TextEncoding locale) {
  std::size_t first = first_non_ascii(text);
  if (first == text.size()) {
    if (locale == TextEncoding::UTF8 || locale == TextEncoding::SHIFT_JIS) return locale;
    return rule_file;
  }
  // What comes before the first byte from 0x80 on is the same in both.
  std::string_view rest = text.substr(first);
  if (counts_as_utf8(rest)) return TextEncoding::UTF8;
  if (rule_file == TextEncoding::SHIFT_JIS) return TextEncoding::SHIFT_JIS;
  return is_valid_shift_jis(rest) ? TextEncoding::SHIFT_JIS : rule_file;
}
