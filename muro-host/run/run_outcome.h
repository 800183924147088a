// What one run did, as the outputs read it: how far it got, the program's
// status, how the link ended, what became of the pick-list, how many lines
// the pass visited, and the text after.
#pragma once

#include <string>
#include <vector>

#include "muro-host/link/link_session.h"
#include "muro-host/menu/menu_answer.h"
#include "muro-host/text/host_text.h"
#include "muro-host/text/text_read.h"

enum RunEnd {
  RUN_TEXT_NOT_TAKEN,  // the text could not be read, or the run was refused before it was taken in
  RUN_FAILED,          // muro-host stopped the run, or the program broke it
  RUN_ENDED,           // the program ended by itself with `program_status`
};

// Filled in by run_host; the caller owns it, and it must not move while the
// run lasts (the signal guard holds a pointer into its text).
struct RunOutcome {
  RunEnd end = RUN_FAILED;
  std::string error;         // RUN_TEXT_NOT_TAKEN and RUN_FAILED: one line that says why
  TextBytes unread;         // RUN_TEXT_NOT_TAKEN: the bytes read, for a filter to give back
  bool text_loaded = false;  // the text was split into lines, so a file is left as it was
  HostText text;             // the text as read (`original`) and as the program left it
  FileStamp stamp;           // the file as read, so a save can tell it was not changed meanwhile
  bool start_failed = false;  // RUN_FAILED: the program could not be started; `error` says why
  int program_status = 0;    // RUN_ENDED: the program's exit status
  int program_signal = 0;    // RUN_FAILED: the signal that killed the program; 0: none did
  LinkResult link;           // how the link ended
  MenuOutcome pick_list;     // what became of the program's pick-list
  std::vector<std::string> pick_list_items;  // its items as the program sent them
  int lines_visited = 0;     // lines of the text the program asked for, each once
  // RUN_ENDED: the line the program's cursor stood on as it ended (1-based;
  // 0: the program never moved it). The pass puts it on each line before it
  // reads it, so after a fault in the pass it names the line the fault
  // arose on; a fault before the pass (in the rule's factor) leaves it 0.
  int cursor_line = 0;
  // What went amiss without changing the result, one line each, which the
  // output says first, even with --quiet.
  std::vector<std::string> warnings;
};
