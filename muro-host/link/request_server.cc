#include "muro-host/link/request_server.h"

#include <cstring>

#include "muro-host/menu/pick_list.h"

namespace {

// Get-line answers are built here before they are framed.
unsigned char line_batch[ANSWER_DATA_MAX];

void append_answer(AnswerBuffer* answers, const Registers& regs, const void* data,
                   std::size_t size) {
  std::size_t n = encode_frame(answers->bytes + answers->end, ANSWER_BUFFER_SIZE - answers->end,
                               FRAME_ANSWER, regs, data, size);
  answers->end += n;
}

// Line records for lines `first`, first+1, ... up to `wanted` of them, as
// many as the text has and as fit; a line outside the text gives one empty
// record.
std::size_t build_line_batch(const HostText& text, int16_t first, std::size_t wanted) {
  std::size_t size = 0;
  long count = static_cast<long>(line_count(text));
  if (first < 1 || first > count) {
    append_line_record(line_batch, sizeof line_batch, &size, "", 0);
    return size;
  }
  long last = first + static_cast<long>(wanted) - 1;
  if (last > count) last = count;
  for (long number = first; number <= last; ++number) {
    const HostLine& line = text.lines[number - 1];
    if (!append_line_record(line_batch, sizeof line_batch, &size, line_text(text, line),
                            line.length))
      break;
  }
  return size;
}

// The pick-list's answer: status word and item number.
void answer_menu(HostSession* session, const MenuView& menu, uint16_t* status, uint16_t* item) {
  const HostOptions& options = *session->options;
  *status = 1;  // left without a choice
  *item = 0;
  session->pick_list_asked = true;
  switch (options.menu) {
    case MENU_PICK:
      if (options.pick <= menu.count) {
        *status = 0;
        *item = static_cast<uint16_t>(options.pick);
      } else {
        session->pick_beyond_items = true;
        session->pick_list_items = menu.count;
      }
      return;
    case MENU_FIXED_ANSWER:
      *status = options.answer_status;
      *item = options.answer_item;
      return;
    case MENU_UNANSWERED:
      if (!session->interactive) {
        session->pick_list_unseen = true;
        return;
      }
      PickResult result = run_pick_list(menu, session->link_fd);
      if (result.outcome == PICK_CHOSEN) {
        *status = 0;
        *item = static_cast<uint16_t>(result.item);
      } else if (result.outcome == PICK_TERMINAL_FAILED) {
        session->terminal_error = result.error;
      }
      return;
  }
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

void session_init(HostSession* session, HostText* text, const HostOptions* options, Trace* trace,
                  int link_fd, bool interactive) {
  *session = HostSession{};
  session->text = text;
  session->options = options;
  session->trace = trace;
  session->link_fd = link_fd;
  session->interactive = interactive;
  session->cursor_line = static_cast<int16_t>(options->cursor_line);
}

void fill_editor_state(const HostSession& session, unsigned char block[EDITOR_STATE_SIZE]) {
  const HostOptions& options = *session.options;
  std::memset(block, 0, EDITOR_STATE_SIZE);
  block[0] = options.block_follows_cursor ? 1 : 0;
  block[1] = options.block ? 1 : 0;
  store_u16(block + 2, static_cast<uint16_t>(session.cursor_line - 1));
  store_u16(block + 4, static_cast<uint16_t>(line_count(*session.text)));
  if (options.block) {
    store_u16(block + 8, static_cast<uint16_t>(options.block_first - 1));
    store_u16(block + 10, static_cast<uint16_t>(options.block_last - 1));
  }
}

bool serve_request(HostSession* session, const Frame& request, AnswerBuffer* answers,
                   std::string* err) {
  if (!check_request(request, err)) return false;
  trace_request(session->trace, request);
  bool is_call = request.kind == FRAME_CALL;
  Registers regs = request.regs;  // an answer brings the request's registers back
  switch (regs.bx) {
    case REQUEST_PRESENT:
      regs.ax = HOST_SIGNATURE;
      regs.bx = 1;
      append_answer(answers, regs, nullptr, 0);
      return true;
    case REQUEST_STATE: {
      unsigned char block[EDITOR_STATE_SIZE];
      fill_editor_state(*session, block);
      append_answer(answers, regs, block, sizeof block);
      return true;
    }
    case REQUEST_SET_CURSOR:
      session->cursor_line = static_cast<int16_t>(regs.dx);
      session->cursor_column = static_cast<uint8_t>(regs.cx & 0xFF);
      break;
    case REQUEST_GET_LINE:
      // A post only records a line the program took from an earlier answer.
      if (is_call) {
        std::size_t size = build_line_batch(*session->text, static_cast<int16_t>(regs.cx),
                                            load_u16(request.data));
        append_answer(answers, regs, line_batch, size);
        return true;
      }
      break;
    case REQUEST_PUT_LINE:
      // The data is the text and its zero byte, checked above.
      text_put_line(session->text, static_cast<int16_t>(regs.cx),
                    reinterpret_cast<const char*>(request.data), request.data_size - 1);
      break;
    case REQUEST_MENU: {
      MenuView menu;
      parse_menu_request(request.data, request.data_size, &menu, err);
      uint16_t status = 1, item = 0;
      answer_menu(session, menu, &status, &item);
      regs.bx = item;
      regs.cx = status;
      append_answer(answers, regs, nullptr, 0);
      return true;
    }
    default:
      break;  // commands have no effect here; the trace has them
  }
  if (is_call) append_answer(answers, regs, nullptr, 0);
  return true;
}
