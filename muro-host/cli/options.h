// muro-host's command line.
#pragma once

#include <cstdint>
#include <string>

// How the pick-list is answered.
enum MenuMode {
  MENU_UNANSWERED,   // no choice (status 1), or the terminal pick-list when there is a terminal
  MENU_PICK,         // item `pick`, status 0
  MENU_FIXED_ANSWER  // exactly `answer_status` and `answer_item`
};

struct HostOptions {
  const char* file = nullptr;     // the text's path, or "-" for standard input and output
  const char* program = nullptr;  // the child to start; nullptr: vizuzi beside muro-host
  const char* trace = nullptr;    // where the request trace goes; nullptr: nowhere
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
  bool list = false;
  bool help = false;
};

// Reads argv[1..argc-1]. On a mistake returns false with *err set to one
// line that says what is wrong and what to give instead.
bool parse_options(int argc, char** argv, HostOptions* options, std::string* err);

// The text of --help.
extern const char HOST_USAGE[];
