// The terminal the pick-list is shown on: standard input and output when
// both are one, as for `muro-host notes.txt`; else the controlling
// terminal, /dev/tty, as other interactive filters do, so that the list
// still shows when standard output goes to a pipe or a file (`--diff |
// less`, `> log`) or standard input comes from one (filter mode).
#pragma once

#include <string>

struct ListTerminal {
  int in = -1;      // the keys come from here
  int out = -1;     // the list is drawn here
  int opened = -1;  // /dev/tty when it was opened, else -1
};

// Whether open_list_terminal would find a terminal.
bool list_terminal_exists();

// Finds the terminal; false with *err when there is none.
bool open_list_terminal(ListTerminal* terminal, std::string* err);

// Closes what open_list_terminal opened.
void close_list_terminal(ListTerminal* terminal);
