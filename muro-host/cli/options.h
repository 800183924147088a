// muro-host's command line: what the options asked for, once checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "muro-host/text/rule_encoding.h"

// The ways muro-host runs. Each option names the modes it works in
// (option_table.h); one that cannot mean anything in the mode chosen is
// refused.
enum HostMode : unsigned {
  MODE_FILE = 1u << 0,    // muro-host FILE: convert FILE and save it in place
  MODE_FILTER = 1u << 1,  // muro-host -: from standard input to standard output
  MODE_LIST = 1u << 2,    // muro-host --list: the rules, nothing converted
  MODE_HELP = 1u << 3,    // muro-host --help
  MODE_VERSION = 1u << 4, // muro-host --version
  MODE_CHECK_RULES = 1u << 5,  // muro-host --check-rules: the rule file's problems, nothing converted
  MODE_LSP = 1u << 6,     // muro-host --lsp: a language server on standard input and output
};
constexpr unsigned MODES_RUN = MODE_FILE | MODE_FILTER;

// How the pick-list is answered.
enum MenuMode {
  MENU_UNANSWERED,   // no choice (status 1), or the terminal pick-list when there is a terminal
  MENU_PICK,         // item `pick`, status 0
  MENU_FIXED_ANSWER  // exactly `answer_status` and `answer_item`
};

struct HostOptions {
  HostMode mode = MODE_FILE;
  const char* file = nullptr;     // the text's path, or "-" for standard input and output
  const char* program = nullptr;  // the child to start; nullptr: vizuzi beside muro-host
  const char* rules = nullptr;    // --rules FILE; nullptr: the user's own, else the one beside the program
  std::optional<TextEncoding> encoding;  // --encoding: the text's, UTF8 or SHIFT_JIS
  const char* trace = nullptr;    // where the request trace goes; nullptr: nowhere
  const char* sample = nullptr;   // --list: the line to preview each rule on; nullptr: none
  const char* sample_from = nullptr;  // --list: the text whose sample line to preview on ("-": standard input)
  MenuMode menu = MENU_UNANSWERED;
  int pick = 0;                   // 1-based
  uint16_t answer_status = 0;
  uint16_t answer_item = 0;
  int cursor_line = 1;            // 1-based
  bool block = false;
  int block_first = 0;            // 1-based, as given (FIRST may exceed LAST)
  int block_last = 0;
  bool block_follows_cursor = false;
  bool backup = false;
  int timeout_seconds = 0;        // 0: wait as long as the child takes
  bool diff = false;              // print the changes as a diff, save nothing
  const char* label = nullptr;    // --diff: the name in its header lines; nullptr: FILE, or "-"
  // The diff's hunks and the end-of-run line count the text's first line
  // as line_offset + 1.
  long line_offset = 0;
  bool quiet = false;             // say nothing but errors
  bool summary = false;           // the end-of-run line in filter mode too
};

// Reads argv[1..argc-1] against the option table and checks that what was
// given goes together. On a mistake returns false with *err set to one line
// that says what is wrong and what to give instead. The strings point into
// argv.
bool parse_options(int argc, char** argv, HostOptions* options, std::string* err);

// Whether a command line that parse_options refused still owes standard
// output its input, as a filter run does: `-` is among the FILEs (read as
// the parser reads them, an option's value not counted), and no option
// chooses another mode (--list, --check-rules, --version, --help) or asks
// for --diff, whose failed runs write nothing.
bool owes_input_back(int argc, char** argv);
