#include "muro-host/menu/encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cwchar>

namespace {

constexpr const char SOURCE_ENCODING[] = "CP932";

// One converter for the run, opened on first use.
iconv_t locale_converter() {
  static iconv_t converter = iconv_open(nl_langinfo(CODESET), SOURCE_ENCODING);
  return converter;
}

// Bytes of the character that starts at `p` (two for a whole double-byte one).
std::size_t character_size(const char* p, std::size_t left) {
  return sjis_lead_byte(static_cast<unsigned char>(*p)) && left >= 2 ? 2 : 1;
}

}  // namespace

std::string to_locale_text(const char* sjis, std::size_t length) {
  std::string out;
  iconv_t converter = locale_converter();
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    // No converter for this locale: plain ASCII is all that can be trusted.
    for (std::size_t i = 0; i < length; i += character_size(sjis + i, length - i))
      out += static_cast<unsigned char>(sjis[i]) < 0x80 ? sjis[i] : '?';
    return out;
  }
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(sjis);
  std::size_t in_left = length;
  out.resize(length * 4 + 16);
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

std::size_t sjis_fit_columns(const char* sjis, std::size_t length, std::size_t columns) {
  std::size_t i = 0;
  while (i < length) {
    std::size_t size = character_size(sjis + i, length - i);
    if (i + size > columns) break;
    i += size;
  }
  return i;
}

std::size_t locale_text_columns(const std::string& text) {
  std::mbstate_t state{};
  std::size_t columns = 0;
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    wchar_t c;
    std::size_t size = std::mbrtowc(&c, p, left, &state);
    if (size == static_cast<std::size_t>(-1) || size == static_cast<std::size_t>(-2)) {
      state = std::mbstate_t{};
      size = 1;
      ++columns;
    } else {
      if (size == 0) size = 1;
      int width = wcwidth(c);
      columns += width < 0 ? 1 : static_cast<std::size_t>(width);
    }
    p += size;
    left -= size;
  }
  return columns;
}
