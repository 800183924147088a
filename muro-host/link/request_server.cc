#include "muro-host/link/request_server.h"

#include <algorithm>

#include "rules/menu_choice.h"

namespace {

void append_answer(AnswerBuffer* answers, const Registers& regs, const void* data,
                   std::size_t size) {
  std::size_t n = encode_frame(answers->bytes + answers->end, ANSWER_BUFFER_SIZE - answers->end,
                               FRAME_ANSWER, regs, data, size);
  answers->end += n;
}

// The first batch of an answer is small, so that the program can start on
// its lines at once; the next ones fill their frames.
constexpr std::size_t FIRST_BATCH_DATA = ANSWER_DATA_MAX / 8;

// Appends the next batch of the lines owed, built in place in the answer
// buffer: as many lines as fit in `room` bytes and the answer's budget, and
// a mark when more of them follow.
void append_batch(HostSession* session, AnswerBuffer* answers, std::size_t room) {
  LinesOwed& owed = session->owed;
  const HostText& text = *session->text;
  if (room > owed.budget) room = owed.budget;
  // How many fit, then those lines.
  const HostLine* begin = text.lines.data() + (owed.next - 1);
  const HostLine* end = text.lines.data() + owed.last;
  const HostLine* stop = begin;
  std::size_t texts = 0;
  for (; stop != end; ++stop) {
    std::size_t count = static_cast<std::size_t>(stop - begin) + 1;
    if (line_batch_size(count, texts + stop->length) > room && count > 1) break;
    texts += stop->length;
  }
  std::size_t count = static_cast<std::size_t>(stop - begin);
  owed.budget -= line_batch_size(count, texts);
  owed.next += static_cast<long>(count);
  bool more = stop != end && line_batch_size(1, stop->length) <= owed.budget;
  unsigned char* frame = answers->bytes + answers->end;
  LineBatchWriter batch;
  line_batch_start(&batch, frame + LINK_FRAME_HEAD_SIZE, count, more);
  for (const HostLine* line = begin; line != stop; ++line) {
    // A long line as read goes out from the text, which stays as it is
    // while the link is served; a rewritten one may move with the store.
    const char* bytes = line_text(text, *line);
    if (line->length >= ANSWER_GATHER_MIN && !line->edited &&
        answer_gather(answers, static_cast<std::size_t>(batch.texts - answers->bytes), bytes,
                      line->length))
      line_batch_add_elsewhere(&batch, line->length);
    else
      line_batch_add(&batch, bytes, line->length);
  }
  put_frame_head(frame, FRAME_ANSWER, owed.regs, batch.size);
  answers->end = static_cast<std::size_t>(batch.texts - answers->bytes);
  if (!more) owed.next = 0;
}

// The answer to a get-line call: lines `first`, first+1, ... up to `wanted`
// of them, as many as the text has and as fit in LINE_ANSWER_MAX; a line
// outside the text gives one empty line.
void answer_lines(HostSession* session, AnswerBuffer* answers, const Registers& regs,
                  int16_t first, std::size_t wanted) {
  long count = static_cast<long>(line_count(*session->text));
  if (first < 1 || first > count) {
    unsigned char* frame = answers->bytes + answers->end;
    LineBatchWriter batch;
    line_batch_start(&batch, frame + LINK_FRAME_HEAD_SIZE, 1, false);
    line_batch_add(&batch, "", 0);
    answers->end += finish_frame(frame, FRAME_ANSWER, regs, batch.size);
    return;
  }
  LinesOwed& owed = session->owed;
  owed.regs = regs;
  owed.next = first;
  owed.last = std::min(count, first + static_cast<long>(wanted) - 1);
  owed.budget = LINE_ANSWER_MAX;
  append_batch(session, answers, FIRST_BATCH_DATA);
}

// Whether a request must wait for the lines owed to be made: a call, whose
// answer comes after them, or a put line among them.
bool changes_owed_lines(const LinesOwed& owed, RequestOp op, const Request& request) {
  return request.is_call ||
         (op == OP_PUT_LINE && request.line >= owed.next && request.line <= owed.last);
}

// Asks the answerer and keeps what happened; a pick-list that failed stays
// the run's outcome even if the program shows another.
MenuChoice answer_menu(HostSession* session, const MenuView& menu) {
  MenuOutcome got = session->answerer->answer(menu, *session);
  SessionOutcome& outcome = session->outcome;
  if (!pick_list_failed(outcome.pick_list.end)) {
    outcome.pick_list = got;
    outcome.pick_list_items.assign(menu.items, menu.items + menu.count);
  }
  return got.choice;
}

// Counts a line of the text the first time the program asks for it.
inline void note_line_asked(HostSession* session, int16_t line) {
  if (line < 1 || static_cast<std::size_t>(line) > line_count(*session->text)) return;
  if (session->asked.test(static_cast<std::size_t>(line))) return;
  session->asked.set(static_cast<std::size_t>(line));
  ++session->outcome.lines_visited;
}

}  // namespace

void session_init(HostSession* session, HostText* text, const EditorView& view,
                  const PickListAnswerer* answerer, Trace* trace, int link_fd) {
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

namespace {

// The answer to a state call with registers `regs`: the state block as the
// session has it now.
void append_state_answer(const HostSession& session, AnswerBuffer* answers, const Registers& regs) {
  unsigned char block[EDITOR_STATE_SIZE];
  fill_editor_state(session, block);
  append_answer(answers, regs, block, sizeof block);
}

// Carries out a decoded request of operation OP and appends the answer of
// a call. TRACING is whether the trace is on, found once for a whole run of
// posts.
template <bool TRACING, RequestOp OP>
[[gnu::always_inline]] inline void serve_decoded(HostSession* session, const Request& request,
                                               AnswerBuffer* answers) {
  if (lines_owed(*session) && changes_owed_lines(session->owed, OP, request)) {
    while (lines_owed(*session)) append_owed_lines(session, answers);
  }
  if constexpr (TRACING) trace_line(session->trace, request);
  const Registers& regs = request.regs;  // an answer brings the request's registers back
  // Only the very next request can be the call answered ahead.
  bool answered_ahead = session->state_answered_ahead;
  if (answered_ahead) session->state_answered_ahead = false;
  switch (OP) {
    case OP_PRESENT:
      append_answer(answers, presence_answer(regs), nullptr, 0);
      return;
    case OP_STATE:
      if (!(answered_ahead && request.is_call)) append_state_answer(*session, answers, regs);
      return;
    case OP_SET_CURSOR:
      session->cursor_line = request.line;
      session->cursor_column = request.column;
      session->outcome.cursor_moved = true;
      break;
    case OP_GET_LINE:
      note_line_asked(session, request.line);
      // A post only records a line the program took from an earlier answer.
      if (request.is_call) {
        answer_lines(session, answers, regs, request.line, request.lines_wanted);
        return;
      }
      break;
    case OP_PUT_LINE:
      text_put_line(session->text, request.line, request.text, request.text_length);
      break;
    case OP_MENU: {
      MenuChoice choice = answer_menu(session, request.menu);
      append_answer(answers, menu_answer(regs, choice), nullptr, 0);
      if (promises_state_next(regs) &&
          entry_from_answer(choice.status, static_cast<int16_t>(choice.item), request.menu.count) >= 0) {
        append_state_answer(*session, answers, state_request());
        session->state_answered_ahead = true;
      }
      return;
    }
    case OP_COMMAND:
    case OP_UNKNOWN:
      break;  // commands have no effect here; the trace has them
  }
  if (request.is_call) append_answer(answers, regs, nullptr, 0);
}

// Decodes a request and serves it, by the operation that the decoder told
// apart.
template <bool TRACING>
[[gnu::always_inline]] inline bool decode_and_serve(HostSession* session, const Frame& frame,
                                                    Request* request, AnswerBuffer* answers,
                                                    std::string* err) {
  return decode_request_then(frame, request, err, [&]<RequestOp OP>() __attribute__((always_inline)) {
    serve_decoded<TRACING, OP>(session, *request, answers);
  });
}

template <bool TRACING>
bool serve_run(HostSession* session, const Frame& run, AnswerBuffer* answers, std::string* err) {
  std::size_t at = 0;
  Frame post;
  Request request;  // each decoding sets the fields its operation uses
  for (;;) {
    switch (next_post(run, &at, &post, err)) {
      case POST_TAKEN:
        if (!decode_and_serve<TRACING>(session, post, &request, answers, err)) return false;
        break;
      case POST_RUN_END: return true;
      case POST_MALFORMED: return false;
    }
  }
}

}  // namespace

bool serve_request(HostSession* session, const Frame& frame, AnswerBuffer* answers,
                   std::string* err) {
  Request request;
  return trace_on(*session->trace) ? decode_and_serve<true>(session, frame, &request, answers, err)
                           : decode_and_serve<false>(session, frame, &request, answers, err);
}

void append_owed_lines(HostSession* session, AnswerBuffer* answers) {
  append_batch(session, answers, ANSWER_DATA_MAX);
}

bool serve_posts(HostSession* session, const Frame& run, AnswerBuffer* answers, std::string* err) {
  return trace_on(*session->trace) ? serve_run<true>(session, run, answers, err)
                           : serve_run<false>(session, run, answers, err);
}
