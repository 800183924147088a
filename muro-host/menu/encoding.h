// The pick-list's texts shown to the user in the locale's encoding: the
// program's own title in Shift-JIS (code page 932), the rule file's labels
// and the previews in Shift-JIS or UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "muro-host/rules/rule_encoding.h"

// Converts `length` bytes of Shift-JIS to the encoding of the current locale
// (LC_CTYPE, as setlocale(LC_ALL, "") set it) with iconv. A character the
// locale cannot show, or a byte that is not Shift-JIS, becomes '?'.
std::string to_locale_text(const char* sjis, std::size_t length);

// A text of the rule file, read as `encoding` says (ASCII or UNKNOWN: as
// UTF-8 when it is valid UTF-8, else as Shift-JIS), in the locale's
// encoding. A character the locale cannot show becomes '?'; a byte that
// starts no character shows as U+FFFD where the locale has it.
std::string rule_text_to_locale(std::string_view text, TextEncoding encoding);

// True for a byte that starts a double-byte Shift-JIS character.
inline bool sjis_lead_byte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The columns that `text`, in the locale's encoding, takes on a terminal
// (wcwidth): a Shift-JIS arrow takes two bytes but often shows in one
// column. A byte that is no character, or a character without a width,
// counts as one column.
std::size_t locale_text_columns(std::string_view text);

// The bytes of the longest start of `text` (in the locale's encoding), in
// whole characters, that takes at most `columns` columns.
std::size_t locale_text_fit(std::string_view text, std::size_t columns);
