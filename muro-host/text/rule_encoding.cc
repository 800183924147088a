#include "muro-host/text/rule_encoding.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "muro-host/text/iconv_converter.h"

namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool in(unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; }

bool continuation(unsigned char b) { return in(b, 0x80, 0xBF); }

// A whole string reads in an encoding when its characters follow on one
// another to its end.
bool all_characters(std::string_view bytes, std::size_t (*size_of)(std::string_view)) {
  while (!bytes.empty()) {
    std::size_t size = size_of(bytes);
    if (size == 0) return false;
    bytes.remove_prefix(size);
  }
  return true;
}

// UTF-8 as it stands, each byte that starts no character shown as U+FFFD.
std::string utf8_shown(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::size_t size = utf8_character_size(text);
    if (size == 0) {
      out += REPLACEMENT;
      size = 1;
    } else {
      out.append(text.substr(0, size));
    }
    text.remove_prefix(size);
  }
  return out;
}

// Appends the one character `sjis` in UTF-8 through `cp932` (from code page
// 932 to UTF-8), or U+FFFD when code page 932 has none for it (or there is
// no converter at all).
void append_cp932_character(const IconvConverter& cp932, std::string_view sjis, std::string* out) {
  char buffer[8];  // one character is at most 4 bytes of UTF-8
  char* in_next = const_cast<char*>(sjis.data());
  std::size_t in_left = sjis.size();
  char* out_next = buffer;
  std::size_t out_left = sizeof buffer;
  if (cp932.usable() && iconv(cp932.get(), &in_next, &in_left, &out_next, &out_left) != static_cast<std::size_t>(-1) &&
      in_left == 0) {
    out->append(buffer, static_cast<std::size_t>(out_next - buffer));
  } else {
    out->append(REPLACEMENT);
    if (cp932.usable()) iconv(cp932.get(), nullptr, nullptr, nullptr, nullptr);
  }
}

std::string sjis_shown(std::string_view text) {
  std::string out;
  IconvConverter cp932("UTF-8", "CP932");
  while (!text.empty()) {
    std::size_t size = sjis_character_size(text);
    unsigned char first = static_cast<unsigned char>(text[0]);
    if (size == 0) {
      out += REPLACEMENT;
      size = 1;
    } else if (first < 0x80) {
      out += text[0];
    } else {
      append_cp932_character(cp932, text.substr(0, size), &out);
    }
    text.remove_prefix(size);
  }
  return out;
}

// A C1 control in UTF-8 (U+0080-U+009F: C2 80 to C2 9F).
bool holds_c1_control(std::string_view bytes) {
  for (std::size_t i = bytes.find('\xC2'); i != std::string_view::npos && i + 1 < bytes.size();
       i = bytes.find('\xC2', i + 1))
    if (in(static_cast<unsigned char>(bytes[i + 1]), 0x80, 0x9F)) return true;
  return false;
}

// The one character `character` through `converter`, appended to *out;
// false when the converter has no counterpart for it.
bool append_converted(const IconvConverter& converter, std::string_view character, std::string* out) {
  char buffer[16];
  char* in_next = const_cast<char*>(character.data());
  std::size_t in_left = character.size();
  char* out_next = buffer;
  std::size_t out_left = sizeof buffer;
  bool done = converter.usable() &&
              iconv(converter.get(), &in_next, &in_left, &out_next, &out_left) != static_cast<std::size_t>(-1) &&
              in_left == 0;
  if (converter.usable()) iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
  if (done) out->append(buffer, static_cast<std::size_t>(out_next - buffer));
  return done;
}

std::string byte_named(unsigned char b) {
  char text[16];
  std::snprintf(text, sizeof text, "byte 0x%02X", b);
  return text;
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  // ASCII letters alone: an encoding's name is the same in every locale.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::size_t utf8_character_size(std::string_view bytes) {
  if (bytes.empty()) return 0;
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char b = at(0);
  if (b < 0x80) return 1;
  // The second byte's range rules out overlong forms, surrogates and code
  // points past U+10FFFF; later bytes are plain continuations.
  std::size_t size;
  unsigned char low = 0x80, high = 0xBF;
  if (in(b, 0xC2, 0xDF)) {
    size = 2;
  } else if (in(b, 0xE0, 0xEF)) {
    size = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (in(b, 0xF0, 0xF4)) {
    size = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < size || !in(at(1), low, high)) return 0;
  for (std::size_t i = 2; i < size; ++i)
    if (!continuation(at(i))) return 0;
  return size;
}

std::size_t sjis_character_size(std::string_view bytes) {
  if (bytes.empty()) return 0;
  unsigned char b = static_cast<unsigned char>(bytes[0]);
  if (b < 0x80 || in(b, 0xA1, 0xDF)) return 1;
  if (!sjis_lead_byte(b) || bytes.size() < 2) return 0;
  unsigned char trail = static_cast<unsigned char>(bytes[1]);
  return in(trail, 0x40, 0x7E) || in(trail, 0x80, 0xFC) ? 2 : 0;
}

bool is_ascii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_valid_utf8(std::string_view bytes) { return all_characters(bytes, utf8_character_size); }

bool is_valid_shift_jis(std::string_view bytes) { return all_characters(bytes, sjis_character_size); }

bool counts_as_utf8(std::string_view bytes) {
  // In this order, so that a text which is not UTF-8 is not read through
  // again as Shift-JIS.
  return is_valid_utf8(bytes) && !(holds_c1_control(bytes) && is_valid_shift_jis(bytes));
}

EncodingFit encoding_fit(std::string_view bytes) {
  return {is_ascii(bytes), is_valid_utf8(bytes), is_valid_shift_jis(bytes)};
}

TextEncoding decide_rule_encoding(std::span<const std::string_view> texts) {
  bool all_ascii = true, all_utf8 = true, all_sjis = true;
  for (std::string_view text : texts) {
    EncodingFit fit = encoding_fit(text);
    all_ascii = all_ascii && fit.ascii;
    all_utf8 = all_utf8 && counts_as_utf8(text);
    all_sjis = all_sjis && fit.shift_jis;
  }
  if (all_ascii) return TextEncoding::ASCII;
  if (all_utf8) return TextEncoding::UTF8;
  if (all_sjis) return TextEncoding::SHIFT_JIS;
  return TextEncoding::UNKNOWN;
}

std::string text_to_utf8(std::string_view text, TextEncoding encoding) {
  if (encoding == TextEncoding::UNKNOWN)
    encoding = counts_as_utf8(text) ? TextEncoding::UTF8 : TextEncoding::SHIFT_JIS;
  // ASCII reads as UTF-8; a byte from 0x80 on in it shows as U+FFFD.
  return encoding == TextEncoding::SHIFT_JIS ? sjis_shown(text) : utf8_shown(text);
}

bool convert_text(std::string_view text, TextEncoding from, TextEncoding to, std::string* converted,
                  std::string* bad) {
  std::string kept;  // `text` may lie in *converted
  std::string* out = &kept;
  bool from_utf8 = from == TextEncoding::UTF8;
  IconvConverter converter(to == TextEncoding::UTF8 ? "UTF-8" : "CP932", from_utf8 ? "UTF-8" : "CP932");
  while (!text.empty()) {
    unsigned char first = static_cast<unsigned char>(text[0]);
    std::size_t size = from_utf8 ? utf8_character_size(text) : sjis_character_size(text);
    if (size == 0) {
      *bad = byte_named(first);
      return false;
    }
    std::string_view character = text.substr(0, size);
    if (first < 0x80) {
      *out += text[0];
    } else if (!append_converted(converter, character, out)) {
      *bad = '"' + text_to_utf8(character, from) + '"';
      return false;
    }
    text.remove_prefix(size);
  }
  *converted = std::move(kept);
  return true;
}

std::string convert_with_placeholders(std::string_view text, TextEncoding from, TextEncoding to,
                                      std::size_t room, std::string* first_bad) {
  std::string out, one, bad;
  while (!text.empty()) {
    std::size_t size = from == TextEncoding::UTF8 ? utf8_character_size(text) : sjis_character_size(text);
    if (size == 0) size = 1;
    if (!convert_text(text.substr(0, size), from, to, &one, &bad)) {
      one.assign(1, '?');
      if (first_bad && first_bad->empty()) *first_bad = bad;
    }
    if (out.size() + one.size() > room) break;
    out += one;
    text.remove_prefix(size);
  }
  return out;
}

std::optional<TextEncoding> encoding_from_name(std::string_view name) {
  std::string lower = lower_case(name);
  if (lower == "utf-8" || lower == "utf8") return TextEncoding::UTF8;
  if (lower == "shift-jis" || lower == "shift_jis" || lower == "sjis" || lower == "cp932")
    return TextEncoding::SHIFT_JIS;
  return std::nullopt;
}

const char* encoding_name(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::ASCII: return "ASCII";
    case TextEncoding::UTF8: return "UTF-8";
    case TextEncoding::SHIFT_JIS: return "Shift-JIS";
    case TextEncoding::UNKNOWN: break;
  }
  return "neither UTF-8 nor Shift-JIS";
}
