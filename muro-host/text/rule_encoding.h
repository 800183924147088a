// The encoding of a rule file's labels and formats: UTF-8 or Shift-JIS
// (code page 932), told apart from the bytes alone. Labels are shown in
// UTF-8 whichever it is; formats go into the text byte for byte, so a rule
// file in the other encoding than the text's is carried over into it
// (convert_text; rules/rule_bridge.h).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class TextEncoding {
  ASCII,      // bytes below 0x80 only: the same in both encodings
  UTF8,
  SHIFT_JIS,
  UNKNOWN,    // neither encoding reads all of it
};

// Bytes of the whole UTF-8 character at the start of `bytes` (1 to 4), or
// 0 when none starts there: a stray continuation byte, a character cut
// short, an overlong form, a surrogate or a code point past U+10FFFF.
std::size_t utf8_character_size(std::string_view bytes);

// True for a byte that starts a double-byte Shift-JIS character.
inline bool sjis_lead_byte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Bytes of the whole Shift-JIS character at the start of `bytes`, or 0 when
// none starts there. A single byte is 0x00-0x7F or a half-width katakana
// 0xA1-0xDF; a double-byte character is a lead byte 0x81-0x9F or 0xE0-0xFC
// followed by a trail byte 0x40-0x7E or 0x80-0xFC.
std::size_t sjis_character_size(std::string_view bytes);

bool is_ascii(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
bool is_valid_shift_jis(std::string_view bytes);

// Which encodings read all of `bytes`: both for ASCII, often both for short
// runs of half-width katakana or UTF-8 read as Shift-JIS, neither for bytes
// of some third encoding.
struct EncodingFit {
  bool ascii;
  bool utf8;
  bool shift_jis;
};
EncodingFit encoding_fit(std::string_view bytes);

// True when `bytes` are taken as UTF-8: valid UTF-8, unless they also read
// as Shift-JIS and hold, as UTF-8, a C1 control (C2 80 to C2 9F), which in
// Shift-JIS is a half-width katakana before a lead byte, far likelier text.
bool counts_as_utf8(std::string_view bytes);

// The encoding of a whole rule file from all its labels and formats.
// UTF-8 wins wherever both read every text: a Shift-JIS text rarely forms
// valid UTF-8 by accident, while UTF-8 text very often passes as Shift-JIS
// (the three bytes of most kanji read as a double-byte character and a
// half-width katakana). So: ASCII when every text is; else UTF-8 when every
// text is valid UTF-8; else Shift-JIS when every text is valid Shift-JIS;
// else UNKNOWN. Valid UTF-8 here is UTF-8 as counts_as_utf8 takes it.
TextEncoding decide_rule_encoding(std::span<const std::string_view> texts);

// `text` in UTF-8 for the screen, read as `encoding` says (UNKNOWN: as
// UTF-8 when counts_as_utf8, else as Shift-JIS). Every byte that starts
// no character of that encoding, and every Shift-JIS character that code
// page 932 does not assign, shows as U+FFFD; nothing is dropped.
std::string text_to_utf8(std::string_view text, TextEncoding encoding);

// `text`, read as `from`, written as `to` (UTF8 or SHIFT_JIS, code page 932
// for Shift-JIS), into *out: ASCII as it is, every other character by its
// counterpart. False when a character has none in `to`, or a byte starts no
// character of `from`: *bad then names it for a message, as the character
// in UTF-8 in quotes ("\"€\"") or as the byte ("byte 0x81").
bool convert_text(std::string_view text, TextEncoding from, TextEncoding to, std::string* out, std::string* bad);

// `text` written as `to` character by character, each character that has
// no counterpart (or byte that starts no character) as '?', in whole
// characters of at most `room` bytes; *first_bad, where given and empty,
// names the first character lost as convert_text names it.
std::string convert_with_placeholders(std::string_view text, TextEncoding from, TextEncoding to,
                                      std::size_t room = std::string::npos, std::string* first_bad = nullptr);

// The encoding named by `--encoding NAME`: "utf-8" or "utf8" for UTF8,
// "shift-jis", "shift_jis", "sjis" or "cp932" for SHIFT_JIS, in any case.
// Nothing for any other name.
std::optional<TextEncoding> encoding_from_name(std::string_view name);

// The encoding's name as a message gives it: "UTF-8", "Shift-JIS",
// "ASCII", or "neither UTF-8 nor Shift-JIS".
const char* encoding_name(TextEncoding encoding);
