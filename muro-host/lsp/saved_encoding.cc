#include "muro-host/lsp/saved_encoding.h"

#include <algorithm>

#include "muro-host/text/text_read.h"

namespace {

// A rule file larger than this is no rule file worth reading twice a
// keystroke; its document is counted in UTF-8.
constexpr std::size_t SAVED_FILE_READ_MAX = 1 << 20;

}  // namespace

TextEncoding saved_encoding(const std::string& path) {
  std::string bytes, err;
  FileStamp stamp;
  if (path.empty() || !read_text_source(path.c_str(), SAVED_FILE_READ_MAX, &bytes, &stamp, &err))
    return TextEncoding::UTF8;
  return !counts_as_utf8(bytes) && is_valid_shift_jis(bytes) ? TextEncoding::SHIFT_JIS : TextEncoding::UTF8;
}

SavedText text_as_saved(std::string_view utf8, TextEncoding encoding) {
  SavedText saved;
  if (encoding != TextEncoding::SHIFT_JIS) {
    saved.bytes = utf8;
    return saved;
  }
  // Line by line, so that a character lost is told on its own line.
  std::size_t number = 1;
  for (std::size_t start = 0; start <= utf8.size(); ++number) {
    std::size_t end = std::min(utf8.find('\n', start), utf8.size());
    std::string_view line = utf8.substr(start, end - start);
    std::string converted, bad;
    if (!convert_text(line, TextEncoding::UTF8, TextEncoding::SHIFT_JIS, &converted, &bad)) {
      bad.clear();
      converted = convert_with_placeholders(line, TextEncoding::UTF8, TextEncoding::SHIFT_JIS, std::string::npos, &bad);
      saved.lost.push_back({number, "the line holds " + bad +
                                        ", which Shift-JIS, the encoding of the file on disk, cannot hold, so "
                                        "saving the file loses it: write it otherwise, or save the file as UTF-8"});
    }
    saved.bytes += converted;
    if (end < utf8.size()) saved.bytes += '\n';
    start = end + 1;
  }
  return saved;
}
