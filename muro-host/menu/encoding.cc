#include "muro-host/menu/encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

namespace {

// One converter from each source encoding for the run, opened on first use.
iconv_t locale_converter(const char* from) {
  return iconv_open(nl_langinfo(CODESET), from);
}
iconv_t from_sjis() {
  static iconv_t converter = locale_converter("CP932");
  return converter;
}
iconv_t from_utf8() {
  static iconv_t converter = locale_converter("UTF-8");
  return converter;
}

bool usable(iconv_t converter) { return converter != reinterpret_cast<iconv_t>(-1); }

// Bytes of the character that starts at `p` in Shift-JIS (two for a whole
// double-byte one).
std::size_t sjis_size(const char* p, std::size_t left) {
  return sjis_lead_byte(static_cast<unsigned char>(*p)) && left >= 2 ? 2 : 1;
}

std::size_t utf8_size(const char* p, std::size_t left) {
  std::size_t size = utf8_character_size(std::string_view(p, left));
  return size ? size : 1;
}

// Converts `text` with `converter`; a character it cannot convert shows as
// one '?' (`character_size` says how many bytes to skip), and without a
// converter only ASCII is trusted.
std::string convert(iconv_t converter, std::string_view text,
                    std::size_t (*character_size)(const char*, std::size_t)) {
  std::string out;
  if (!usable(converter)) {
    for (std::size_t i = 0; i < text.size(); i += character_size(text.data() + i, text.size() - i))
      out += static_cast<unsigned char>(text[i]) < 0x80 ? text[i] : '?';
    return out;
  }
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  out.resize(text.size() * 4 + 16);
  std::size_t used = 0;
  while (in_left > 0) {
    char* dest = out.data() + used;
    std::size_t dest_left = out.size() - used;
    std::size_t r = iconv(converter, &in, &in_left, &dest, &dest_left);
    used = dest - out.data();
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {
      // EILSEQ or a character cut short at the end: show one '?' for it.
      if (out.size() - used < 1) out.resize(out.size() * 2);
      out[used++] = '?';
      std::size_t skip = character_size(in, in_left);
      in += skip;
      in_left -= skip;
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
  }
  // Finish any shift state the target encoding keeps.
  for (;;) {
    char* dest = out.data() + used;
    std::size_t dest_left = out.size() - used;
    bool done = iconv(converter, nullptr, nullptr, &dest, &dest_left) != static_cast<std::size_t>(-1);
    used = dest - out.data();
    if (done || errno != E2BIG) break;
    out.resize(out.size() * 2);
  }
  out.resize(used);
  return out;
}

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
}

// Steps through `text` one character at a time as the locale reads it,
// calling `take(bytes, columns)` until it returns false.
template <class Take>
void each_character(std::string_view text, Take&& take) {
  std::mbstate_t state{};
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    wchar_t c;
    std::size_t size = std::mbrtowc(&c, p, left, &state);
    std::size_t columns = 1;
    if (size == static_cast<std::size_t>(-1) || size == static_cast<std::size_t>(-2)) {
      state = std::mbstate_t{};
      size = 1;
    } else {
      if (size == 0) size = 1;
      int width = wcwidth(c);
      columns = width < 0 ? 1 : static_cast<std::size_t>(width);
    }
    if (!take(size, columns)) return;
    p += size;
    left -= size;
  }
}

}  // namespace

std::string to_locale_text(const char* sjis, std::size_t length) {
  return convert(from_sjis(), std::string_view(sjis, length), sjis_size);
}

std::string rule_text_to_locale(std::string_view text, TextEncoding encoding) {
  std::string utf8 = text_to_utf8(text, encoding);
  return locale_is_utf8() ? utf8 : convert(from_utf8(), utf8, utf8_size);
}

std::size_t locale_text_columns(std::string_view text) {
  std::size_t total = 0;
  each_character(text, [&](std::size_t, std::size_t columns) {
    total += columns;
    return true;
  });
  return total;
}

std::size_t locale_text_fit(std::string_view text, std::size_t columns) {
  std::size_t bytes = 0, taken = 0;
  each_character(text, [&](std::size_t size, std::size_t width) {
    if (taken + width > columns) return false;
    taken += width;
    bytes += size;
    return true;
  });
  return bytes;
}
