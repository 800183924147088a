// muro-host --lsp: the language server on two descriptors, the client's
// messages read from one and the answers written to the other, until the
// client says exit or goes away.
#pragma once

#include <string>

#include "muro-host/cli/options.h"

// Serves until exit (0 after shutdown, 1 without) or the end of the input
// (1). `program` as find_program found it.
int serve_language_server(const HostOptions& options, const std::string& program, int in_fd, int out_fd);
