#include "muro-host/output/stdout_write.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "muro-host/cli/say.h"
#include "muro-host/text/text_file.h"

namespace {

bool reader_gone = false;

}  // namespace

StdoutWrite write_stdout(std::string_view bytes) {
  // Output comes once the children muro-host ran have ended, so none
  // inherits this.
  std::signal(SIGPIPE, SIG_IGN);
  if (write_all(STDOUT_FILENO, bytes.data(), bytes.size())) return STDOUT_WRITTEN;
  if (errno != EPIPE) return STDOUT_FAILED;
  reader_gone = true;
  return STDOUT_READER_GONE;
}

bool stdout_reader_gone() { return reader_gone; }

bool write_stdout_or_say(std::string_view bytes) {
  if (write_stdout(bytes) != STDOUT_FAILED) return true;
  say_error(std::string("cannot write standard output: ") + std::strerror(errno));
  return false;
}
