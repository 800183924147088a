// The program's texts (Shift-JIS or UTF-8, text/rule_encoding.h) shown to
// the user in the locale's encoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "muro-host/text/rule_encoding.h"

// `text`, read as `encoding` says (text_to_utf8), in the encoding of the
// current locale (LC_CTYPE; base/user_locale.h takes the user's). A character
// the locale cannot show, or a byte that starts no character, becomes '?'
// (U+FFFD where the locale is UTF-8), and a control character an escape
// (base/control_escape.h): what comes out is safe to write to the terminal.
std::string to_locale_text(std::string_view text, TextEncoding encoding);

// The columns that `text`, in the locale's encoding, takes on a terminal
// (wcwidth): a Shift-JIS arrow takes two bytes but often shows in one
// column. A byte that is no character, or a character without a width,
// counts as one column.
std::size_t locale_text_columns(std::string_view text);

// The bytes of the longest start of `text`, in the locale's encoding and in
// whole characters, that takes at most `columns` columns as
// locale_text_columns counts them.
std::size_t locale_fit_columns(std::string_view text, std::size_t columns);
