// One run of muro-host: load the text, start the program, serve it, and
// then save the text, write it out, or leave it as it was.
#pragma once

#include <string>

#include "muro-host/cli/options.h"

// Returns the exit status: the program's, or 2 for muro-host's own errors
// (each reported as one line on standard error).
int run_host(const HostOptions& options, const std::string& program);
