// The options, each declared once: its spelling, its value, its help line,
// the modes it works in and what it needs. The parser, the combination
// checks and the help text are all made from this table, so an option added
// here is parsed, checked and described with no other change.
#pragma once

#include <cstddef>
#include <span>

#include "muro-host/cli/options.h"

struct OptionSpec {
  const char* name = nullptr;      // "--pick"
  const char* alias = nullptr;     // another spelling ("-h"), or nullptr
  const char* argument = nullptr;  // the value in the help ("N"); nullptr: the option takes no value
  const char* help = nullptr;      // the help text; a '\n' continues it on the next line
  unsigned modes = 0;              // the HostMode bits it works in
  unsigned selects = 0;            // the mode it chooses (--list, --help), or 0
  // For an option with a value: what to give when the value is missing, and
  // when it is bad (nullptr: the same).
  const char* give = nullptr;
  const char* give_instead = nullptr;
  // Sets the option from its value (nullptr for a flag); false on a bad
  // value. nullptr for an option that only chooses a mode.
  bool (*apply)(HostOptions* options, const char* value) = nullptr;
  // Another option this one needs ("--block") and what that gives ("a block").
  const char* needs = nullptr;
  const char* needs_what = nullptr;
  // The modes in which it needs that option; 0: every mode it works in.
  unsigned needs_in = 0;
  // Another option that cannot go with this one ("--backup"), and why, said
  // after this one's name ("saves nothing, so there is no old text to keep").
  const char* excludes = nullptr;
  const char* excludes_because = nullptr;
  // A run option that needs a FILE: why, for its refusal in filter mode
  // ("keeps a file's old text").
  const char* file_only_because = nullptr;
  // A mode-choosing option that converts nothing: why it goes alone
  // ("converts nothing").
  const char* alone_because = nullptr;
};

// Every option, in the order of the help text.
extern const std::span<const OptionSpec> HOST_OPTIONS;

// The entry for `name` as given ("--pick", "-h"), or nullptr.
const OptionSpec* find_option(const char* name, std::size_t length);
