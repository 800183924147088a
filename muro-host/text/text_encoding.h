// The encoding of the text a run converts, which its rules' formats must
// be written in: told with --encoding, else read from the text itself,
// else, for a text of ASCII alone, the locale's.
#pragma once

#include <string_view>

#include "muro-host/text/rule_encoding.h"

// The encoding of the current locale's character type (LC_CTYPE;
// base/user_locale.h takes the user's): UTF8 for a UTF-8 codeset, SHIFT_JIS for a
// Shift-JIS or code page 932 one, UNKNOWN for any other (the C locale's
// ASCII among them).
TextEncoding locale_encoding();

// The same for a codeset name as nl_langinfo(CODESET) gives it, in any
// case, with or without its dashes and underscores.
TextEncoding codeset_encoding(std::string_view codeset);

// The encoding of a text whose bytes are `text`, for a rule file in
// `rule_file` (UTF8 or SHIFT_JIS) and a locale in `locale`: UTF8 when the
// text is valid UTF-8 holding more than ASCII (counts_as_utf8); SHIFT_JIS
// when it reads as Shift-JIS; for a text of ASCII alone the locale's
// encoding when that is UTF8 or SHIFT_JIS; otherwise, a text of neither
// encoding or ASCII in another locale, the rule file's own, so that its
// formats pass as they are. A text that is not UTF-8 is not checked any
// further for a Shift-JIS rule file: the answer is Shift-JIS either way.
TextEncoding decide_text_encoding(std::string_view text, TextEncoding rule_file, TextEncoding locale);
