#include "muro-host/text/locale_text.h"

#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "muro-host/base/control_escape.h"
#include "muro-host/text/iconv_converter.h"

namespace {

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
}

// `utf8` in the locale's encoding, each character it cannot take as '?'.
std::string from_utf8(const std::string& utf8) {
  std::string out;
  // Only called where the locale is not UTF-8 itself.
  IconvConverter locale(nl_langinfo(CODESET), "UTF-8");
  iconv_t converter = locale.get();
  if (!locale.usable()) {
    // No converter for this locale: plain ASCII is all that can be trusted.
    for (std::size_t i = 0; i < utf8.size();) {
      std::size_t size = utf8_character_size(std::string_view(utf8).substr(i));
      out += size == 1 ? utf8[i] : '?';
      i += size ? size : 1;
    }
    return out;
  }
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  out.resize(utf8.size() * 2 + 16);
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
      // A character the locale has no place for: one '?' for it.
      if (out.size() - used < 1) out.resize(out.size() * 2);
      out[used++] = '?';
      std::size_t skip = utf8_character_size(std::string_view(in, in_left));
      skip = skip ? skip : 1;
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

// Walks `text` character by character, as the terminal shows it, until
// `columns` would be passed; the bytes walked and the columns they take.
struct Walked {
  std::size_t bytes = 0;
  std::size_t columns = 0;
};

Walked walk_columns(std::string_view text, std::size_t columns_max) {
  std::mbstate_t state{};
  Walked walked;
  while (walked.bytes < text.size()) {
    wchar_t c;
    std::size_t left = text.size() - walked.bytes;
    std::size_t size = std::mbrtowc(&c, text.data() + walked.bytes, left, &state);
    std::size_t width = 1;
    if (size == static_cast<std::size_t>(-1) || size == static_cast<std::size_t>(-2)) {
      state = std::mbstate_t{};
      size = 1;
    } else {
      if (size == 0) size = 1;
      int w = wcwidth(c);
      width = w < 0 ? 1 : static_cast<std::size_t>(w);
    }
    if (walked.columns + width > columns_max) break;
    walked.bytes += size;
    walked.columns += width;
  }
  return walked;
}

}  // namespace

std::string to_locale_text(std::string_view text, TextEncoding encoding) {
  // Escaped before the locale's encoding takes it, where a C1 control is
  // still told apart from the bytes of other characters.
  std::string utf8 = escape_controls(text_to_utf8(text, encoding));
  return locale_is_utf8() ? utf8 : from_utf8(utf8);
}

std::size_t locale_text_columns(std::string_view text) { return walk_columns(text, SIZE_MAX).columns; }

std::size_t locale_fit_columns(std::string_view text, std::size_t columns) {
  return walk_columns(text, columns).bytes;
}
