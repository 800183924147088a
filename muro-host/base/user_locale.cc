#include "muro-host/base/user_locale.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <mutex>

void use_user_locale() {
  static std::once_flag taken;
  std::call_once(taken, [] {
    // Looking for the locale's files sets errno on the way.
    int saved = errno;
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    errno = saved;
  });
}

const char* system_error_text(int error) {
  int saved = errno;
  use_user_locale();
  const char* text = std::strerror(error);
  errno = saved;
  return text;
}
