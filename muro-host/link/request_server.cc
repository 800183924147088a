#include "muro-host/link/request_server.h"

#include <cstring>

#include "muro-host/preview/sample_line.h"

namespace {

void append_answer(AnswerBuffer* answers, const Registers& regs, const void* data,
                   std::size_t size) {
  std::size_t n = encode_frame(answers->bytes + answers->end, ANSWER_BUFFER_SIZE - answers->end,
                               FRAME_ANSWER, regs, data, size);
  answers->end += n;
}

// The answer to a get-line call, built in place in the answer buffer: line
// records for lines `first`, first+1, ... up to `wanted` of them, as many as
// the text has and as fit; a line outside the text gives one empty record.
void append_line_batch(AnswerBuffer* answers, const Registers& regs, const HostText& text,
                       int16_t first, std::size_t wanted) {
  unsigned char* frame = answers->bytes + answers->end;
  unsigned char* batch = frame + LINK_FRAME_HEAD_SIZE;
  std::size_t size = 0;
  long count = static_cast<long>(line_count(text));
  if (first < 1 || first > count) {
    append_line_record(batch, ANSWER_DATA_MAX, &size, "", 0);
  } else {
    long last = first + static_cast<long>(wanted) - 1;
    if (last > count) last = count;
    for (long number = first; number <= last; ++number) {
      const HostLine& line = text.lines[number - 1];
      if (!append_line_record(batch, ANSWER_DATA_MAX, &size, line_text(text, line), line.length))
        break;
    }
  }
  answers->end += finish_frame(frame, FRAME_ANSWER, regs, size);
}

// Asks the answerer and keeps what happened; a pick-list that failed stays
// the run's outcome even if the program shows another.
MenuChoice answer_menu(HostSession* session, const MenuView& menu) {
  PreviewSample sample = choose_sample(*session->text, session->view, session->cursor_line);
  MenuOutcome got = answer_pick_list(*session->answerer, menu, session->link_fd, sample);
  SessionOutcome& outcome = session->outcome;
  if (!pick_list_failed(outcome.pick_list.end)) {
    outcome.pick_list = got;
    outcome.pick_list_items.assign(menu.items, menu.items + menu.count);
  }
  return got.choice;
}

// Counts a line of the text the first time the program asks for it.
void note_line_asked(HostSession* session, int16_t line) {
  if (line < 1 || static_cast<std::size_t>(line) > line_count(*session->text)) return;
  if (session->asked.test(static_cast<std::size_t>(line))) return;
  session->asked.set(static_cast<std::size_t>(line));
  ++session->outcome.lines_visited;
}

}  // namespace

std::size_t answer_room(AnswerBuffer* answers) {
  if (answers->start == answers->end) {
    answers->start = answers->end = 0;
  } else if (ANSWER_BUFFER_SIZE - answers->end < LINK_FRAME_MAX) {
    std::size_t pending = answers->end - answers->start;
    std::memmove(answers->bytes, answers->bytes + answers->start, pending);
    answers->start = 0;
    answers->end = pending;
  }
  return ANSWER_BUFFER_SIZE - answers->end;
}

void session_init(HostSession* session, HostText* text, const EditorView& view,
                  const MenuAnswerer* answerer, Trace* trace, int link_fd) {
  *session = HostSession{};
  session->text = text;
  session->view = view;
  session->answerer = answerer;
  session->trace = trace;
  session->link_fd = link_fd;
  session->cursor_line = static_cast<int16_t>(view.cursor_line);
}

void fill_editor_state(const HostSession& session, unsigned char block[EDITOR_STATE_SIZE]) {
  const EditorView& view = session.view;
  EditorState state = {};
  state.block_follows_cursor = view.block_follows_cursor ? 1 : 0;
  state.block_active = view.block ? 1 : 0;
  state.cursor_line = static_cast<int16_t>(session.cursor_line - 1);
  state.line_count = static_cast<int16_t>(line_count(*session.text));
  if (view.block) {
    state.block_start = static_cast<int16_t>(view.block_first - 1);
    state.block_end = static_cast<int16_t>(view.block_last - 1);
  }
  encode_editor_state(state, block);
}

bool serve_request(HostSession* session, const Frame& frame, AnswerBuffer* answers,
                   std::string* err) {
  Request request;
  if (!decode_request(frame, &request, err)) return false;
  trace_request(session->trace, request);
  const Registers& regs = request.regs;  // an answer brings the request's registers back
  switch (request.op) {
    case OP_PRESENT:
      append_answer(answers, presence_answer(regs), nullptr, 0);
      return true;
    case OP_STATE: {
      unsigned char block[EDITOR_STATE_SIZE];
      fill_editor_state(*session, block);
      append_answer(answers, regs, block, sizeof block);
      return true;
    }
    case OP_SET_CURSOR:
      session->cursor_line = request.line;
      session->cursor_column = request.column;
      break;
    case OP_GET_LINE:
      note_line_asked(session, request.line);
      // A post only records a line the program took from an earlier answer.
      if (request.is_call) {
        append_line_batch(answers, regs, *session->text, request.line, request.lines_wanted);
        return true;
      }
      break;
    case OP_PUT_LINE:
      text_put_line(session->text, request.line, request.text, request.text_length);
      break;
    case OP_MENU:
      append_answer(answers, menu_answer(regs, answer_menu(session, request.menu)), nullptr, 0);
      return true;
    case OP_COMMAND:
    case OP_UNKNOWN:
      break;  // commands have no effect here; the trace has them
  }
  if (request.is_call) append_answer(answers, regs, nullptr, 0);
  return true;
}
