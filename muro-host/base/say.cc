#include "muro-host/base/say.h"

#include <cstdio>

void say_error(const std::string& text) {
  // One write per line, so that lines from muro-host and its child do not mix.
  std::string line = HOST_LINE_PREFIX + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void say_note(const std::string& text, bool quiet) {
  if (!quiet) say_error(text);
}
