// Shift-JIS (code page 932) texts shown to the user in the locale's encoding.
#pragma once

#include <cstddef>
#include <string>

// Converts `length` bytes of Shift-JIS to the encoding of the current locale
// (LC_CTYPE, as setlocale(LC_ALL, "") set it) with iconv. A character the
// locale cannot show, or a byte that is not Shift-JIS, becomes '?'.
std::string to_locale_text(const char* sjis, std::size_t length);

// True for a byte that starts a double-byte Shift-JIS character.
inline bool sjis_lead_byte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The longest start of the text, in whole characters, that takes at most
// `columns` columns: a double-byte character takes two, any other byte one,
// so a Shift-JIS text's byte count is its width on the screen.
std::size_t sjis_fit_columns(const char* sjis, std::size_t length, std::size_t columns);

// The columns that `text`, in the locale's encoding, takes on a terminal
// (wcwidth): a Shift-JIS arrow takes two bytes but often shows in one
// column. A byte that is no character, or a character without a width,
// counts as one column.
std::size_t locale_text_columns(const std::string& text);
