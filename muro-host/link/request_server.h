// The editor's side of the seven requests: each checked request from the
// program is recorded in the trace and carried out on the host's text, and
// every call gets its answer frame appended to the answer buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/link_protocol.h"
#include "muro-host/text/host_text.h"
#include "muro-host/cli/options.h"
#include "muro-host/link/trace.h"

// Answers waiting to be written to the program, oldest first.
constexpr std::size_t ANSWER_BUFFER_SIZE = 4 * LINK_FRAME_MAX;
struct AnswerBuffer {
  std::size_t start = 0;  // first byte not yet written
  std::size_t end = 0;    // first free byte
  unsigned char bytes[ANSWER_BUFFER_SIZE];
};

// Room at the end of the buffer, after moving what is left to the front.
std::size_t answer_room(AnswerBuffer* answers);

// What the host holds during one run. The cursor is the live one: it moves
// with the program's cursor requests.
struct HostSession {
  HostText* text = nullptr;
  const HostOptions* options = nullptr;
  Trace* trace = nullptr;
  int link_fd = -1;          // watched by the terminal pick-list for a vanished program
  bool interactive = false;  // show the pick-list on the terminal
  int16_t cursor_line = 1;   // 1-based
  uint8_t cursor_column = 1;
  // Set during the run, read by the caller afterwards.
  bool pick_list_asked = false;    // the program showed a pick-list
  bool pick_list_unseen = false;   // ... with neither --pick nor a terminal to answer it
  bool pick_beyond_items = false;  // --pick named an item the pick-list lacked
  int pick_list_items = 0;         // that pick-list's item count
  std::string terminal_error;      // the terminal pick-list could not run
};

// Sets up `session` for a run over `text` with `options`.
void session_init(HostSession* session, HostText* text, const HostOptions* options, Trace* trace,
                  int link_fd, bool interactive);

// Serves one frame. The answer buffer must have room for LINK_FRAME_MAX
// bytes (answer_room). A frame that is not a well-formed request returns
// false with *err set to the decoder's one-line reason; nothing was done.
bool serve_request(HostSession* session, const Frame& request, AnswerBuffer* answers,
                   std::string* err);

// The state block as the program reads it.
void fill_editor_state(const HostSession& session, unsigned char block[EDITOR_STATE_SIZE]);
