// What muro-host can be asked to do, each a whole command that main
// dispatches to once the command line is read: a run (file or filter
// mode), --list, --check-rules, --help and --version, and the refusal of a
// command line that cannot run. Each returns muro-host's exit status.
#pragma once

#include <string>

#include "muro-host/cli/options.h"

// A run of `program` (as find_program gives it) as the options ask: planned,
// run and delivered. Ends the process with its status: the text's memory
// goes back with it, all at once.
[[noreturn]] void run_command(const HostOptions& options, const std::string& program);

// A refusal before the run: `err` said in one line. A filter (`filter`)
// still gives its input back, as a refused filter run does, unless the
// input is a terminal.
int refuse_command(const std::string& err, bool filter);

int list_command(const HostOptions& options, const std::string& program);
int check_rules_command(const HostOptions& options, const std::string& program);
// The language server on standard input and output, until the client ends it.
int lsp_command(const HostOptions& options, const std::string& program);
// The help, and which rule file a run with these options would use.
int help_command(const HostOptions& options);
int version_command();
