// Writing to standard output as a filter does. A reader that has gone (the
// pipe closed, as by `| head -1`) wanted no more: the output ends there,
// quietly, and that is no error.
#pragma once

#include <cstddef>
#include <string_view>

#include "muro-host/text/host_text.h"

enum StdoutWrite {
  STDOUT_WRITTEN,
  STDOUT_READER_GONE,  // EPIPE
  STDOUT_FAILED,       // any other error; errno says which
};

// Writes all of `bytes`. SIGPIPE is ignored from here on, so that a reader
// that has gone shows as EPIPE instead of ending muro-host.
StdoutWrite write_stdout(std::string_view bytes);

// Whether a write to standard output has found its reader gone: the output
// stopped short, and nobody waits for what would be said of it.
bool stdout_reader_gone();

// write_stdout, saying "cannot write standard output: ..." in one line when
// it failed; false then. A reader that has gone is no failure.
bool write_stdout_or_say(std::string_view bytes);

// The same for the text as it now stands, written from its pieces without a
// second copy of it.
bool write_text_to_stdout_or_say(const HostText& text);
