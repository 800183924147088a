#include "host/link_protocol.h"

#include <cstring>

namespace {

std::size_t data_limit(FrameKind kind) {
  return kind == FRAME_ANSWER ? ANSWER_DATA_MAX : kind == FRAME_POSTS ? POSTS_DATA_MAX : REQUEST_DATA_MAX;
}

const char* kind_name(FrameKind kind) {
  switch (kind) {
    case FRAME_CALL: return "call";
    case FRAME_POST: return "post";
    case FRAME_ANSWER: return "answer";
    case FRAME_POSTS: return "posts";
  }
  return "frame";
}

bool fail(std::string* err, std::string message) {
  *err = "link: " + message;
  return false;
}

std::string hex16(uint16_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) s += digits[(v >> shift) & 0xF];
  return s;
}

// Length of a zero-terminated text within [p, end), or -1 when no zero byte
// comes before `end`.
long text_length(const unsigned char* p, const unsigned char* end) {
  const void* zero = std::memchr(p, 0, static_cast<std::size_t>(end - p));
  return zero ? static_cast<const unsigned char*>(zero) - p : -1;
}

bool check_line_batch(const Frame& frame, std::string* err) {
  std::size_t size = frame.data_size;
  if (size < LINE_BATCH_HEAD_SIZE) return fail(err, "get-line answer ends inside its line count");
  LineBatch batch = line_batch_of(frame);
  // The count's 15 bits hold READ_AHEAD_MAX at most.
  static_assert(READ_AHEAD_MAX == static_cast<uint16_t>(~LINE_BATCH_MORE));
  if (batch.count == 0) return fail(err, "get-line answer carries no line");
  if (size < line_batch_size(batch.count, 0))
    return fail(err, "get-line answer ends inside its line lengths");
  std::size_t texts = 0;
  for (std::size_t i = 0; i < batch.count; ++i) {
    std::size_t length = line_length(batch, i);
    if (length > LINE_TEXT_MAX)
      return fail(err, "get-line answer carries a line of " + std::to_string(length) +
                           " bytes (at most " + std::to_string(LINE_TEXT_MAX) + ")");
    texts += length;
  }
  std::size_t carried = size - line_batch_size(batch.count, 0);
  if (texts != carried)
    return fail(err, "get-line answer's lines take " + std::to_string(texts) + " bytes, it carries " +
                         std::to_string(carried));
  if (std::memchr(batch.texts, 0, carried)) return fail(err, "get-line answer holds a zero byte in a line");
  return true;
}

}  // namespace

void decoder_init(FrameDecoder* decoder, LinkSide side) {
  decoder->side = side;
  decoder->start = 0;
  decoder->filled = 0;
  decoder->capacity = side == SIDE_EDITOR ? EDITOR_DECODER_WINDOW : sizeof decoder->buffer;
}

unsigned char* decoder_space(FrameDecoder* decoder, std::size_t* room) {
  // With every frame taken out, the next bytes go to the front: nothing to
  // move. Otherwise the undecoded tail, always shorter than one largest
  // frame, moves to the front once the room after it is less than one.
  std::size_t largest = decoder->side == SIDE_EDITOR ? EDITOR_FRAME_MAX : LINK_FRAME_MAX;
  if (decoder->start == decoder->filled) {
    decoder->start = decoder->filled = 0;
  } else if (decoder->capacity - decoder->filled < largest) {
    std::size_t pending = decoder->filled - decoder->start;
    std::memmove(decoder->buffer, decoder->buffer + decoder->start, pending);
    decoder->start = 0;
    decoder->filled = pending;
  }
  *room = decoder->capacity - decoder->filled;
  return decoder->buffer + decoder->filled;
}

void decoder_commit(FrameDecoder* decoder, std::size_t count) { decoder->filled += count; }

std::size_t decoder_feed(FrameDecoder* decoder, const void* bytes, std::size_t count) {
  std::size_t room = 0;
  unsigned char* where = decoder_space(decoder, &room);
  std::size_t taken = count < room ? count : room;
  if (taken) std::memcpy(where, bytes, taken);
  decoder_commit(decoder, taken);
  return taken;
}

namespace {

bool kind_expected(LinkSide side, FrameKind kind) {
  return side == SIDE_EDITOR ? (kind == FRAME_CALL || kind == FRAME_POST || kind == FRAME_POSTS)
                             : kind == FRAME_ANSWER;
}

// Why a header was refused, worked out only once it was.
[[gnu::cold, gnu::noinline]] DecodeResult refuse_header(LinkSide side, const unsigned char* p,
                                                        std::string* err) {
  FrameKind kind = static_cast<FrameKind>(p[2]);
  if (p[0] != LINK_MAGIC) {
    fail(err, "frame does not start with the link's magic byte (got " + hex16(p[0]) + ")");
  } else if (p[1] != LINK_VERSION) {
    fail(err, "frame of protocol version " + std::to_string(p[1]) + ", this end speaks version " +
                  std::to_string(LINK_VERSION));
  } else if (!kind_expected(side, kind)) {
    fail(err, "unexpected frame kind " + std::to_string(p[2]) + " from the " +
                  (side == SIDE_EDITOR ? "program" : "editor"));
  } else if (p[3] != 0) {
    fail(err, "frame header byte 3 is " + std::to_string(p[3]) + ", not 0");
  } else {
    std::size_t limit = LINK_REGISTERS_SIZE + data_limit(kind);
    fail(err, std::string(kind_name(kind)) + " frame of " + std::to_string(load_u32(p + 4)) +
                  " payload bytes (from " + std::to_string(LINK_REGISTERS_SIZE) + " to " +
                  std::to_string(limit) + ")");
  }
  return DECODE_ERROR;
}

}  // namespace

DecodeResult decoder_next(FrameDecoder* decoder, Frame* frame, std::string* err) {
  const unsigned char* p = decoder->buffer + decoder->start;
  std::size_t held = decoder->filled - decoder->start;
  if (held < LINK_HEADER_SIZE) return DECODE_NEED_MORE;

  // One test passes a good header; the fault of a bad one is found apart.
  FrameKind kind = static_cast<FrameKind>(p[2]);
  uint32_t payload = load_u32(p + 4);
  if (p[0] != LINK_MAGIC || p[1] != LINK_VERSION || p[3] != 0 ||
      !kind_expected(decoder->side, kind) || payload < LINK_REGISTERS_SIZE ||
      payload > LINK_REGISTERS_SIZE + data_limit(kind))
    return refuse_header(decoder->side, p, err);
  if (held < LINK_HEADER_SIZE + payload) return DECODE_NEED_MORE;

  const unsigned char* r = p + LINK_HEADER_SIZE;
  frame->kind = kind;
  frame->regs.ax = load_u16(r);
  frame->regs.bx = load_u16(r + 2);
  frame->regs.cx = load_u16(r + 4);
  frame->regs.dx = load_u16(r + 6);
  frame->regs.es = load_u16(r + 8);
  frame->data = r + LINK_REGISTERS_SIZE;
  frame->data_size = payload - LINK_REGISTERS_SIZE;
  decoder->start += LINK_HEADER_SIZE + payload;
  return DECODE_FRAME;
}

PostStep refuse_post(const Frame& run, std::size_t at, std::string* err) {
  std::size_t left = run.data_size - at;
  if (left < POST_HEAD_SIZE) fail(err, "run of posts ends inside a post's words");
  else if (load_u16(run.data + at + 6) > REQUEST_DATA_MAX)
    fail(err, "post of " + std::to_string(load_u16(run.data + at + 6)) + " data bytes (at most " +
                  std::to_string(REQUEST_DATA_MAX) + ")");
  else fail(err, "run of posts ends inside a post's data");
  return POST_MALFORMED;
}

std::size_t encode_frame(unsigned char* out, std::size_t capacity, FrameKind kind,
                         const Registers& regs, const void* data, std::size_t size) {
  std::size_t total = LINK_FRAME_HEAD_SIZE + size;
  if (size > data_limit(kind) || total > capacity) return 0;
  put_frame_head(out, kind, regs, size);
  if (size) std::memcpy(out + LINK_FRAME_HEAD_SIZE, data, size);
  return total;
}

std::size_t finish_frame(unsigned char* out, FrameKind kind, const Registers& regs,
                         std::size_t size) {
  if (size > data_limit(kind)) return 0;
  put_frame_head(out, kind, regs, size);
  return LINK_FRAME_HEAD_SIZE + size;
}

namespace {

// Why a request frame was refused. The words are made only then, away from
// the path that every request takes.
enum RequestFault {
  FAULT_AX,
  FAULT_MUST_WAIT,
  FAULT_CARRIES_DATA,
  FAULT_CURSOR_DATA,
  FAULT_GET_LINE_DATA,
  FAULT_LINES_WANTED,
  FAULT_PUT_LINE_SIZE,
  FAULT_PUT_LINE_TEXT,
  FAULT_PUT_LINE_BREAK,
  FAULT_MENU_MUST_WAIT,
  FAULT_COMMAND_DATA,
  FAULT_UNKNOWN_BX,
};

[[gnu::cold, gnu::noinline]] bool refuse(const Frame& frame, RequestFault fault, std::string* err) {
  const Registers& r = frame.regs;
  std::size_t n = frame.data_size;
  switch (fault) {
    case FAULT_AX: return fail(err, "request with AX " + hex16(r.ax) + ", not 0x20CA");
    case FAULT_MUST_WAIT: return fail(err, "request " + hex16(r.bx) + " must wait for its answer");
    case FAULT_CARRIES_DATA: return fail(err, "request " + hex16(r.bx) + " carries data");
    case FAULT_CURSOR_DATA: return fail(err, "cursor request carries data");
    case FAULT_GET_LINE_DATA:
      return fail(err, "get-line " + std::string(kind_name(frame.kind)) + " carries " +
                           std::to_string(n) + " data bytes");
    case FAULT_LINES_WANTED:
      return fail(err, "get-line call asks for " + std::to_string(load_u16(frame.data)) +
                           " lines (from 1 to " + std::to_string(READ_AHEAD_MAX) + ")");
    case FAULT_PUT_LINE_SIZE:
      return fail(err, "put-line text of " + std::to_string(n) + " bytes (from 1 to " +
                           std::to_string(LINE_BUFFER_SIZE) + " with its zero byte)");
    case FAULT_PUT_LINE_TEXT: return fail(err, "put-line text is not one zero-terminated text");
    case FAULT_PUT_LINE_BREAK: return fail(err, "put-line text holds a line break (CR or LF)");
    case FAULT_MENU_MUST_WAIT: return fail(err, "pick-list request must wait for its answer");
    case FAULT_COMMAND_DATA: return fail(err, "command request carries data");
    case FAULT_UNKNOWN_BX: break;
  }
  return fail(err, "unknown request BX " + hex16(r.bx));
}

// One zero-terminated text and no line break in it: a line break would
// split the line when the text is saved. A refused one is told apart here.
[[gnu::cold, gnu::noinline]] bool refuse_put_line(const Frame& frame, std::string* err) {
  std::size_t n = frame.data_size;
  if (text_length(frame.data, frame.data + n) != static_cast<long>(n) - 1)
    return refuse(frame, FAULT_PUT_LINE_TEXT, err);
  return refuse(frame, FAULT_PUT_LINE_BREAK, err);
}


}  // namespace

bool decode_any_request(const Frame& frame, Request* request, std::string* err) {
  const Registers& r = frame.regs;
  if (r.ax != HOST_CALL_ID) return refuse(frame, FAULT_AX, err);
  std::size_t n = frame.data_size;
  bool is_call = frame.kind == FRAME_CALL;
  request->op = request_op(r.bx);
  request->is_call = is_call;
  request->regs = r;
  switch (request->op) {
    case OP_PRESENT:
    case OP_STATE:
      if (!is_call) return refuse(frame, FAULT_MUST_WAIT, err);
      if (n != 0) return refuse(frame, FAULT_CARRIES_DATA, err);
      return true;
    case OP_SET_CURSOR:
      if (n != 0) return refuse(frame, FAULT_CURSOR_DATA, err);
      request->line = static_cast<int16_t>(r.dx);
      request->column = static_cast<uint8_t>(r.cx & 0xFF);
      request->mode = static_cast<uint8_t>(r.cx >> 8);
      return true;
    case OP_GET_LINE:
      // A call asks for lines; a post records a line read from an earlier answer.
      if (n != (is_call ? GET_LINE_DATA_SIZE : 0)) return refuse(frame, FAULT_GET_LINE_DATA, err);
      request->line = static_cast<int16_t>(r.cx);
      request->lines_wanted = 0;
      if (is_call) {
        std::size_t wanted = load_u16(frame.data);
        if (wanted < 1 || wanted > READ_AHEAD_MAX) return refuse(frame, FAULT_LINES_WANTED, err);
        request->lines_wanted = static_cast<uint16_t>(wanted);
      }
      return true;
    case OP_PUT_LINE:
      if (n < 1 || n > LINE_BUFFER_SIZE) return refuse(frame, FAULT_PUT_LINE_SIZE, err);
      if (frame.data[n - 1] != 0 || !is_plain_text(frame.data, n - 1))
        return refuse_put_line(frame, err);
      request->line = static_cast<int16_t>(r.cx);
      request->text = reinterpret_cast<const char*>(frame.data);
      request->text_length = n - 1;
      return true;
    case OP_MENU:
      if (!is_call) return refuse(frame, FAULT_MENU_MUST_WAIT, err);
      request->mode = static_cast<uint8_t>(r.cx & 0xFF);
      return parse_menu_request(frame.data, n, &request->menu, err);
    case OP_COMMAND:
      if (n != 0) return refuse(frame, FAULT_COMMAND_DATA, err);
      request->command = request_function(r.bx);
      return true;
    case OP_UNKNOWN:
      break;
  }
  return refuse(frame, FAULT_UNKNOWN_BX, err);
}

bool check_answer(const Frame& frame, uint16_t request_bx, std::string* err) {
  std::size_t n = frame.data_size;
  switch (request_op(request_bx)) {
    case OP_STATE:
      if (n != EDITOR_STATE_SIZE)
        return fail(err, "state answer of " + std::to_string(n) + " bytes, not " +
                             std::to_string(EDITOR_STATE_SIZE));
      return true;
    case OP_GET_LINE:
      return check_line_batch(frame, err);
    default:
      if (n != 0) return fail(err, "answer to request " + hex16(request_bx) + " carries data");
      return true;
  }
}

Registers presence_answer(const Registers& request) {
  Registers r = request;
  r.ax = HOST_SIGNATURE;
  r.bx = 1;
  return r;
}

uint16_t presence_result(const Registers& answer) {
  return answer.ax == HOST_SIGNATURE ? answer.bx : 0;
}

void encode_editor_state(const EditorState& state, unsigned char block[EDITOR_STATE_SIZE]) {
  block[0] = state.block_follows_cursor;
  block[1] = state.block_active;
  store_u16(block + 2, static_cast<uint16_t>(state.cursor_line));
  store_u16(block + 4, static_cast<uint16_t>(state.line_count));
  store_u16(block + 6, state.unused);
  store_u16(block + 8, static_cast<uint16_t>(state.block_start));
  store_u16(block + 10, static_cast<uint16_t>(state.block_end));
}

void decode_editor_state(const unsigned char block[EDITOR_STATE_SIZE], EditorState* state) {
  state->block_follows_cursor = block[0];
  state->block_active = block[1];
  state->cursor_line = static_cast<int16_t>(load_u16(block + 2));
  state->line_count = static_cast<int16_t>(load_u16(block + 4));
  state->unused = load_u16(block + 6);
  state->block_start = static_cast<int16_t>(load_u16(block + 8));
  state->block_end = static_cast<int16_t>(load_u16(block + 10));
}

std::size_t menu_request_size(const MenuView& menu) {
  std::size_t size = 3 + std::strlen(menu.title);
  for (int i = 0; i < menu.count; ++i) size += std::strlen(menu.items[i]) + 1;
  return size;
}

void pack_menu_request(const MenuView& menu, unsigned char* block) {
  block[0] = static_cast<unsigned char>(menu.width);
  block[1] = static_cast<unsigned char>(menu.count);
  unsigned char* p = block + 2;
  auto put = [&p](const char* text) {
    std::size_t n = std::strlen(text) + 1;
    std::memcpy(p, text, n);
    p += n;
  };
  put(menu.title);
  for (int i = 0; i < menu.count; ++i) put(menu.items[i]);
}

bool parse_menu_request(const unsigned char* data, std::size_t size, MenuView* menu,
                        std::string* err) {
  if (size < 3) return fail(err, "pick-list request of " + std::to_string(size) + " bytes (at least 3)");
  if (size > MENU_REQUEST_MAX)
    return fail(err, "pick-list request of " + std::to_string(size) + " bytes (at most " +
                         std::to_string(MENU_REQUEST_MAX) + ")");
  menu->width = static_cast<int8_t>(data[0]);
  menu->count = static_cast<int8_t>(data[1]);
  if (menu->count < 0 || static_cast<std::size_t>(menu->count) > MENU_ITEMS_MAX)
    return fail(err, "pick-list request of " + std::to_string(menu->count) + " items (from 0 to " +
                         std::to_string(MENU_ITEMS_MAX) + ")");
  const unsigned char* p = data + 2;
  const unsigned char* end = data + size;
  for (int i = -1; i < menu->count; ++i) {
    long length = text_length(p, end);
    if (length < 0) return fail(err, "pick-list request ends inside a text");
    if (static_cast<std::size_t>(length) > MENU_TEXT_MAX)
      return fail(err, "pick-list text of " + std::to_string(length) + " bytes (at most " +
                           std::to_string(MENU_TEXT_MAX) + ")");
    const char* text = reinterpret_cast<const char*>(p);
    if (i < 0) menu->title = text;
    else menu->items[i] = text;
    p += length + 1;
  }
  if (p != end)
    return fail(err, "pick-list request has " + std::to_string(end - p) + " bytes after its last item");
  return true;
}

Registers menu_answer(const Registers& request, MenuChoice choice) {
  Registers r = request;
  r.bx = choice.item;
  r.cx = choice.status;
  return r;
}

MenuChoice menu_choice(const Registers& answer) {
  MenuChoice choice;
  choice.status = answer.cx;
  choice.item = answer.bx;
  return choice;
}
