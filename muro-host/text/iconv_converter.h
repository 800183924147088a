// One iconv conversion, opened for one text and closed with it: the rule
// file's Shift-JIS shown in UTF-8 (text/rule_encoding.h), UTF-8 shown in
// the locale's encoding (text/locale_text.h).
#pragma once

#include <iconv.h>

class IconvConverter {
 public:
  // From `from` to `to`, as iconv_open names them; not usable() when the
  // system has no such conversion.
  IconvConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvConverter() {
    if (usable()) iconv_close(cd_);
  }
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};
