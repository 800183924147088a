/*
 * Writes bytes or a whole text to standard output and sorts the outcome into written, reader gone
 * or failed. Both writers ignore SIGPIPE before writing and judge a failure by the errno it left.
 */
#include "muro-host/output/stdout_write.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "muro-host/base/io.h"
#include "muro-host/base/say.h"
#include "muro-host/base/user_locale.h"
#include "muro-host/text/text_output.h"

namespace {

// Not reset here, so one EPIPE marks the reader as gone for the rest of the process.
bool reader_gone = false;

// Output comes once the children muro-host ran have ended, so none
// inherits this.
void take_epipe() { std::signal(SIGPIPE, SIG_IGN); }

StdoutWrite judged(bool written) {
  if (written) return STDOUT_WRITTEN;
  if (errno != EPIPE) return STDOUT_FAILED;
  reader_gone = true;
  return STDOUT_READER_GONE;
}

// Call directly after the write: the message is built from the errno it left.
bool said_if_failed(StdoutWrite result) {
  if (result != STDOUT_FAILED) return true;
  say_error(std::string("cannot write standard output: ") + system_error_text(errno));
  return false;
}

}  // namespace

StdoutWrite write_stdout(std::string_view bytes) {
  take_epipe();
  return judged(write_all(STDOUT_FILENO, bytes.data(), bytes.size()));
}

bool stdout_reader_gone() { return reader_gone; }

bool write_stdout_or_say(std::string_view bytes) { return said_if_failed(write_stdout(bytes)); }

bool write_text_to_stdout_or_say(const HostText& text) {
  take_epipe();
  return said_if_failed(judged(write_text(STDOUT_FILENO, text)));
}
