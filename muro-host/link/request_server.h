// The editor's side of the seven requests: each request from the program is
// decoded, recorded in the trace and carried out on the host's text, and
// every call gets its answer frame appended to the answer buffer. The server
// knows the editor's view and who answers the pick-list, not how muro-host
// was asked to run.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/link_protocol.h"
#include "muro-host/link/answer_buffer.h"
#include "muro-host/link/pick_list_answerer.h"
#include "muro-host/link/trace.h"
#include "muro-host/text/host_text.h"

// The editor's view of its text as the program starts: where the cursor is
// and which block is marked.
struct EditorView {
  int cursor_line = 1;   // 1-based
  bool block = false;    // a block is marked
  int block_first = 0;   // 1-based, as given (FIRST may exceed LAST)
  int block_last = 0;
  bool block_follows_cursor = false;
};

// What the server reports once the link has ended.
struct SessionOutcome {
  MenuOutcome pick_list;  // what became of the program's pick-list (the first that failed, if any)
  // The items of the pick-list that `pick_list` tells of, as the program
  // sent them (the rules' labels, in the rule file's encoding).
  std::vector<std::string> pick_list_items;
  // Lines of the text the program asked for (get-line calls and posts),
  // each counted once: the lines its pass visited.
  int lines_visited = 0;
  // The program put the cursor somewhere (HostSession::cursor_line): the
  // pass puts it on each line before it reads it.
  bool cursor_moved = false;
};

// The lines a get-line call's answer still owes the program: its batches
// are made one at a time, as the program takes them, so that the first goes
// out at once and the next ones reuse the same room.
struct LinesOwed {
  Registers regs;           // the call's: every batch brings them back
  long next = 0;            // the next line to send (1-based); 0: none owed
  long last = 0;            // the last line the answer may carry
  std::size_t budget = 0;   // bytes its batches may still take
};

// What the host holds during one run. The cursor is the live one: it moves
// with the program's cursor requests.
struct HostSession {
  HostText* text = nullptr;
  EditorView view;
  const PickListAnswerer* answerer = nullptr;  // not owned
  Trace* trace = nullptr;
  int link_fd = -1;          // watched by the terminal pick-list for a vanished program
  int16_t cursor_line = 1;   // 1-based
  uint8_t cursor_column = 1;
  std::bitset<HOST_LINES_MAX + 1> asked;  // by line number: counted in outcome.lines_visited
  LinesOwed owed;
  // The answer to the state call that the program promised to make next
  // went with the pick-list's answer (MENU_STATE_NEXT): that call gets none.
  bool state_answered_ahead = false;
  SessionOutcome outcome;
};

// Sets up `session` for a run over `text` as `view` shows it, the
// pick-list answered by `answerer`.
void session_init(HostSession* session, HostText* text, const EditorView& view,
                  const PickListAnswerer* answerer, Trace* trace, int link_fd);

// Serves one frame. The answer buffer must have room for LINK_FRAME_MAX
// bytes (answer_room). A frame that is not a well-formed request returns
// false with *err set to the decoder's one-line reason; nothing was done.
// A get-line call gets the first batch of its answer; the rest is owed
// until append_owed_lines has made it. The batches show the text as the call
// found it: before a request that could change that (a put line among the
// lines owed, or any call, whose answer must come after them), the server
// makes all that are still owed. The buffer has room for them then.
bool serve_request(HostSession* session, const Frame& request, AnswerBuffer* answers,
                   std::string* err);

inline bool lines_owed(const HostSession& session) { return session.owed.next != 0; }
// Appends the next batch of the lines owed (room for LINK_FRAME_MAX bytes
// as above).
void append_owed_lines(HostSession* session, AnswerBuffer* answers);

// Serves the posts of a run (FRAME_POSTS) in order, as serve_request does
// each; a malformed one ends the run with false and *err set, the posts
// before it served.
bool serve_posts(HostSession* session, const Frame& run, AnswerBuffer* answers, std::string* err);

// The state block as the program reads it.
void fill_editor_state(const HostSession& session, unsigned char block[EDITOR_STATE_SIZE]);
