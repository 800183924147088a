// The wire format of the editor link: the frames that vizuzi and the editor
// (muro-host) exchange over their Unix-domain socket. Both programs include
// this header; docs/link-protocol.md describes the format.
//
// Every layout is written once here and read by both ends: the byte records
// (frame head, registers, a post's head, the state block, the pick-list's
// head) as layout functions that store and load alike, and each request
// (its registers, its data, its answer) as one row of REQUEST_LAYOUTS, from
// which the program builds the request and the editor checks and decodes it.
//
// The decoder does no I/O: bytes are fed in, whole frames come out, and
// anything malformed or oversized is an error with an exact message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/copy_bytes.h"
#include "host/line_limits.h"
#include "host/registers.h"

// Little-endian words, as the frames carry them.
inline uint16_t load_u16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void store_u16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline uint32_t load_u32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void store_u32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// ---- Records at fixed offsets ----
// A record is laid out by one function, `layout(record, at)`, that names
// each field with its offset and width: at.byte(0, r.flag), at.word(2,
// r.line), at.dword(4, r.size). store_layout writes a record through it and
// load_layout reads one back, so both ends see the same bytes in the same
// fields.
struct FieldStore {
  unsigned char* out;
  template <typename T> void byte(std::size_t at, T v) const { out[at] = static_cast<unsigned char>(v); }
  template <typename T> void word(std::size_t at, T v) const { store_u16(out + at, static_cast<uint16_t>(v)); }
  template <typename T> void dword(std::size_t at, T v) const { store_u32(out + at, static_cast<uint32_t>(v)); }
};
struct FieldLoad {
  const unsigned char* in;
  template <typename T> void byte(std::size_t at, T& v) const { v = static_cast<T>(in[at]); }
  template <typename T> void word(std::size_t at, T& v) const { v = static_cast<T>(load_u16(in + at)); }
  template <typename T> void dword(std::size_t at, T& v) const { v = static_cast<T>(load_u32(in + at)); }
};
template <typename Record, typename Layout>
void store_layout(unsigned char* out, const Record& record, Layout layout) {
  layout(record, FieldStore{out});
}
template <typename Record, typename Layout>
void load_layout(const unsigned char* in, Record* record, Layout layout) {
  layout(*record, FieldLoad{in});
}

// ---- Frames ----
// Frame header: magic, version, kind, a zero byte, payload length (32-bit
// little-endian). The payload is the request's or answer's registers
// (LINK_REGISTERS_SIZE bytes) followed by its data.
constexpr uint8_t LINK_MAGIC = 'M';
constexpr uint8_t LINK_VERSION = 2;
constexpr std::size_t LINK_HEADER_SIZE = 8;
constexpr std::size_t LINK_REGISTERS_SIZE = 10;  // AX BX CX DX ES, 16-bit LE each

struct FrameHead {
  uint8_t magic = LINK_MAGIC;
  uint8_t version = LINK_VERSION;
  uint8_t kind = 0;
  uint8_t zero = 0;
  uint32_t payload = 0;  // the registers and the data
};
inline constexpr auto FRAME_HEAD_LAYOUT = [](auto& head, const auto& at) {
  at.byte(0, head.magic);
  at.byte(1, head.version);
  at.byte(2, head.kind);
  at.byte(3, head.zero);
  at.dword(4, head.payload);
};
inline constexpr auto REGISTERS_LAYOUT = [](auto& regs, const auto& at) {
  at.word(0, regs.ax);
  at.word(2, regs.bx);
  at.word(4, regs.cx);
  at.word(6, regs.dx);
  at.word(8, regs.es);
};

// The environment variable that names the inherited socket's descriptor.
constexpr const char LINK_FD_VARIABLE[] = "MURO_LINK_FD";

enum FrameKind : uint8_t {
  FRAME_CALL = 1,    // program to editor: a request whose answer the program reads
  FRAME_POST = 2,    // program to editor: a request that gets no answer
  FRAME_ANSWER = 3,  // editor to program: the answer to the oldest CALL
  FRAME_POSTS = 4,   // program to editor: a run of posts, one after another
};

// Limits, each checked on both sides before a length is used (the line's
// own in host/line_limits.h).
constexpr std::size_t MENU_TEXT_MAX = 255;      // bytes of the title or of one item
constexpr std::size_t MENU_ITEMS_MAX = 20;
constexpr std::size_t MENU_REQUEST_MAX = 2 + (MENU_TEXT_MAX + 1) * (1 + MENU_ITEMS_MAX);
constexpr std::size_t EDITOR_STATE_SIZE = 12;
// Lines that one get-line call may bring (the requested one and the ones
// after it: as many as a text has lines), and the bytes the editor sends
// for one, in frames of ANSWER_DATA_MAX at most, so that a text of up to a
// mebibyte travels for one call.
constexpr std::size_t READ_AHEAD_MAX = 32767;
constexpr std::size_t LINE_ANSWER_MAX = 1 << 20;
// Data of one request (the largest is a pick-list), of a run of posts
// (a frame of 64 KiB at most) and of one answer.
constexpr std::size_t REQUEST_DATA_MAX = MENU_REQUEST_MAX;
constexpr std::size_t LINK_FRAME_HEAD_SIZE = LINK_HEADER_SIZE + LINK_REGISTERS_SIZE;
constexpr std::size_t POSTS_DATA_MAX = (1 << 16) - LINK_FRAME_HEAD_SIZE;
constexpr std::size_t ANSWER_DATA_MAX = (1 << 16) - LINK_FRAME_HEAD_SIZE;
constexpr std::size_t LINK_FRAME_MAX = LINK_FRAME_HEAD_SIZE + ANSWER_DATA_MAX;
// The largest frame the editor reads: a run of posts.
constexpr std::size_t EDITOR_FRAME_MAX = LINK_FRAME_HEAD_SIZE + POSTS_DATA_MAX;
static_assert(POSTS_DATA_MAX >= REQUEST_DATA_MAX + 8);

// One decoded frame. `data` points into the decoder's buffer and stays valid
// until the decoder is next given room (decoder_space, decoder_feed).
struct Frame {
  FrameKind kind = FRAME_CALL;
  Registers regs;
  const unsigned char* data = nullptr;
  std::size_t data_size = 0;
};

// Which frames a decoder accepts: the editor reads requests, the program
// reads answers.
enum LinkSide { SIDE_EDITOR, SIDE_PROGRAM };

// The editor reads requests through a window of its decoder's buffer that
// holds many of them: its reads stay within pages it has touched before.
constexpr std::size_t EDITOR_DECODER_WINDOW = 2 * EDITOR_FRAME_MAX;

struct FrameDecoder {
  LinkSide side = SIDE_EDITOR;
  std::size_t start = 0;     // first byte not yet decoded
  std::size_t filled = 0;    // bytes held
  std::size_t capacity = 0;  // bytes of `buffer` in use: two of the largest frames the side reads
  unsigned char buffer[2 * LINK_FRAME_MAX];
};

enum DecodeResult { DECODE_NEED_MORE, DECODE_FRAME, DECODE_ERROR };

void decoder_init(FrameDecoder* decoder, LinkSide side);

// An undecoded tail this short moves to the front of the buffer whenever
// there is room before it.
constexpr std::size_t DECODER_SHORT_TAIL = 4096;

// Room for more bytes: returns where they go and sets *room to how many fit.
// Once the frames held have been taken out, there is room for at least one
// frame of the largest size the side reads. Bytes already taken out may be
// reused for the new ones: the last frame's data is then gone.
unsigned char* decoder_space(FrameDecoder* decoder, std::size_t* room);
// Records that `count` bytes were written at decoder_space's address.
void decoder_commit(FrameDecoder* decoder, std::size_t count);
// Copies bytes in; returns how many were taken (fewer when the buffer is full
// of undecoded frames: take frames out and feed the rest).
std::size_t decoder_feed(FrameDecoder* decoder, const void* bytes, std::size_t count);

// Takes the next whole frame out. DECODE_ERROR sets *err to one line that
// names the fault; the decoder is then of no further use.
DecodeResult decoder_next(FrameDecoder* decoder, Frame* frame, std::string* err);

// Bytes held that do not yet make a whole frame.
inline std::size_t decoder_pending(const FrameDecoder* decoder) {
  return decoder->filled - decoder->start;
}

// The bytes that would end the frame being received: the rest of the one
// whose header is held, else of a frame of the largest size the side reads.
// A reader that takes no more than these never has part of a next frame
// to move to the front of the buffer (decoder_space).
std::size_t decoder_frame_rest(const FrameDecoder* decoder);

// Writes one frame into `out` (room for `capacity` bytes). Returns the
// frame's size, or 0 when it does not fit or `size` exceeds the kind's limit.
std::size_t encode_frame(unsigned char* out, std::size_t capacity, FrameKind kind,
                         const Registers& regs, const void* data, std::size_t size);

// The same for data already written at out + LINK_FRAME_HEAD_SIZE, so that
// a large answer is built where it is sent from: puts the header and the
// registers in front of it and returns the frame's size (0 when `size`
// exceeds the kind's limit).
std::size_t finish_frame(unsigned char* out, FrameKind kind, const Registers& regs,
                         std::size_t size);

// The header and the registers alone, for `size` bytes of data that the
// caller has checked against the kind's limit (LINK_FRAME_HEAD_SIZE bytes
// at `out`).
inline void put_frame_head(unsigned char* out, FrameKind kind, const Registers& regs,
                           std::size_t size) {
  FrameHead head;
  head.kind = kind;
  head.payload = static_cast<uint32_t>(LINK_REGISTERS_SIZE + size);
  store_layout(out, head, FRAME_HEAD_LAYOUT);
  store_layout(out + LINK_HEADER_SIZE, regs, REGISTERS_LAYOUT);
}

// ---- Runs of posts ----
// A FRAME_POSTS frame carries posts one after another, each as its BX, CX,
// DX and the size of its data (16-bit little-endian words), then the data.
// AX is HOST_CALL_ID and ES 0 for every one of them; the frame's own
// registers are not used (zero). The program gathers its posts in one run
// until the run is full or it makes a call.
constexpr std::size_t POST_HEAD_SIZE = 8;
struct PostHead {
  uint16_t bx = 0, cx = 0, dx = 0;
  uint16_t size = 0;  // of its data
};
inline constexpr auto POST_HEAD_LAYOUT = [](auto& post, const auto& at) {
  at.word(0, post.bx);
  at.word(2, post.cx);
  at.word(4, post.dx);
  at.word(6, post.size);
};

// Writes one post at `out` (POST_HEAD_SIZE + size bytes, `size` at most
// REQUEST_DATA_MAX).
inline void put_post(unsigned char* out, const Registers& regs, const void* data,
                     std::size_t size) {
  store_layout(out, PostHead{regs.bx, regs.cx, regs.dx, static_cast<uint16_t>(size)},
               POST_HEAD_LAYOUT);
  if (size) std::memcpy(out + POST_HEAD_SIZE, data, size);
}

enum PostStep { POST_TAKEN, POST_RUN_END, POST_MALFORMED };

// Sets *err to the line that names the fault of the post at `at`, which
// next_post refused.
[[gnu::cold]] void describe_post_fault(const Frame& run, std::size_t at, std::string* err);
inline PostStep refuse_post(const Frame& run, std::size_t at, std::string* err) {
  describe_post_fault(run, at, err);
  return POST_MALFORMED;
}

// Takes the post at *at out of a run's data as a FRAME_POST frame (its
// data inside the run's) and moves *at past it. POST_RUN_END at the end;
// POST_MALFORMED, with *err set to one "link: " line, when the run ends
// inside a post or a post's data is over REQUEST_DATA_MAX.
inline PostStep next_post(const Frame& run, std::size_t* at, Frame* post, std::string* err) {
  std::size_t left = run.data_size - *at;
  if (left == 0) return POST_RUN_END;
  if (left < POST_HEAD_SIZE) return refuse_post(run, *at, err);
  const unsigned char* p = run.data + *at;
  PostHead head;
  load_layout(p, &head, POST_HEAD_LAYOUT);
  if (head.size > REQUEST_DATA_MAX || left - POST_HEAD_SIZE < head.size)
    return refuse_post(run, *at, err);
  post->kind = FRAME_POST;
  post->regs = Registers{HOST_CALL_ID, head.bx, head.cx, head.dx, 0};
  post->data = p + POST_HEAD_SIZE;
  post->data_size = head.size;
  *at += POST_HEAD_SIZE + head.size;
  return POST_TAKEN;
}

// ---- The seven requests ----
// Each request is one row of REQUEST_LAYOUTS: its request word, where its
// fields travel in the registers, whether it must be a call, the data it
// carries and what its answer holds. The program builds requests from the
// rows (request_registers), the editor checks and decodes them with the
// same rows (decode_request), and both ends read the answers by them.

// The operation a request word (BX) names; REQUEST_LAYOUTS is in this order.
enum RequestOp : uint8_t {
  OP_PRESENT,
  OP_STATE,
  OP_COMMAND,
  OP_SET_CURSOR,
  OP_MENU,
  OP_GET_LINE,
  OP_PUT_LINE,
  OP_UNKNOWN,
};

// Where a field of a request or of its answer travels.
enum FieldPlace : uint8_t {
  IN_NONE,  // not carried
  IN_BX,
  IN_CX,
  IN_DX,
  IN_CL,  // CX's low byte
  IN_CH,  // CX's high byte
  IN_BH,  // BX's high byte, the function
};

// The data a request carries.
enum RequestData : uint8_t {
  DATA_NONE,
  DATA_LINES_WANTED,  // a call: GET_LINE_DATA_SIZE bytes, the lines wanted; a post: none
  DATA_TEXT,          // a line's text and its zero byte, 1 to LINE_BUFFER_SIZE bytes, no CR or LF
  DATA_MENU,          // the packed pick-list request, at most MENU_REQUEST_MAX bytes
};

// The data an answer carries.
enum AnswerData : uint8_t {
  ANSWER_NO_DATA,
  ANSWER_STATE_BLOCK,   // EDITOR_STATE_SIZE bytes
  ANSWER_LINE_BATCHES,  // a batch of lines a frame (below)
};

struct RequestLayout {
  RequestOp op;
  uint16_t bx;          // the request word; a command's names its group, the number goes in BH
  uint16_t cx = 0;      // words the request carries besides its fields
  uint16_t dx = 0;
  const char* name = nullptr;  // in the editor's refusals; none: the request word names it
  FieldPlace line = IN_NONE;   // a request line, from 1
  FieldPlace column = IN_NONE;
  FieldPlace mode = IN_NONE;
  FieldPlace command = IN_NONE;  // a command's number
  bool must_wait = false;        // only as a call
  RequestData data = DATA_NONE;
  // The answer: its data, the AX it brings back in place of the request's
  // (0: the request's), and where its result and status words travel.
  AnswerData answer = ANSWER_NO_DATA;
  uint16_t answer_ax = 0;
  FieldPlace result = IN_NONE;
  FieldPlace status = IN_NONE;
};

inline constexpr RequestLayout REQUEST_LAYOUTS[] = {
    // The editor brings its signature back in AX and a non-zero word in BX.
    {.op = OP_PRESENT, .bx = REQUEST_PRESENT, .cx = HOST_SIGNATURE, .must_wait = true,
     .answer_ax = HOST_SIGNATURE, .result = IN_BX},
    {.op = OP_STATE, .bx = REQUEST_STATE, .dx = STATE_REQUEST_WORD, .must_wait = true,
     .answer = ANSWER_STATE_BLOCK},
    {.op = OP_COMMAND, .bx = GROUP_COMMAND, .name = "command", .command = IN_BH},
    {.op = OP_SET_CURSOR, .bx = REQUEST_SET_CURSOR, .name = "cursor", .line = IN_DX,
     .column = IN_CL, .mode = IN_CH},
    // The answer: the item chosen in BX, the status word in CX.
    {.op = OP_MENU, .bx = REQUEST_MENU, .name = "pick-list", .mode = IN_CL, .must_wait = true,
     .data = DATA_MENU, .result = IN_BX, .status = IN_CX},
    {.op = OP_GET_LINE, .bx = REQUEST_GET_LINE, .name = "get-line", .line = IN_CX,
     .data = DATA_LINES_WANTED, .answer = ANSWER_LINE_BATCHES},
    {.op = OP_PUT_LINE, .bx = REQUEST_PUT_LINE, .name = "put-line", .line = IN_CX,
     .data = DATA_TEXT},
};
static_assert(sizeof REQUEST_LAYOUTS / sizeof REQUEST_LAYOUTS[0] == OP_UNKNOWN);
static_assert([] {
  for (std::size_t i = 0; i < OP_UNKNOWN; ++i)
    if (REQUEST_LAYOUTS[i].op != i) return false;
  return true;
}(), "REQUEST_LAYOUTS is in the order of RequestOp");

// Calls `visit.template operator()<OP>()` for the operation OP that a
// request word names (OP_UNKNOWN for none) and returns what it returns, so
// that the word is told apart once, in one switch.
template <typename Visit>
[[gnu::always_inline]] constexpr decltype(auto) with_request_op(uint16_t bx, Visit&& visit) {
  switch (bx) {
    case REQUEST_LAYOUTS[OP_PRESENT].bx: return visit.template operator()<OP_PRESENT>();
    case REQUEST_LAYOUTS[OP_STATE].bx: return visit.template operator()<OP_STATE>();
    case REQUEST_LAYOUTS[OP_SET_CURSOR].bx: return visit.template operator()<OP_SET_CURSOR>();
    case REQUEST_LAYOUTS[OP_MENU].bx: return visit.template operator()<OP_MENU>();
    case REQUEST_LAYOUTS[OP_GET_LINE].bx: return visit.template operator()<OP_GET_LINE>();
    case REQUEST_LAYOUTS[OP_PUT_LINE].bx: return visit.template operator()<OP_PUT_LINE>();
  }
  if (request_group(bx) == REQUEST_LAYOUTS[OP_COMMAND].bx)
    return visit.template operator()<OP_COMMAND>();
  return visit.template operator()<OP_UNKNOWN>();
}

constexpr RequestOp request_op(uint16_t bx) {
  return with_request_op(bx, []<RequestOp OP>() { return OP; });
}

// A word, or a byte of one, in the registers.
constexpr uint16_t take_field(const Registers& r, FieldPlace place) {
  switch (place) {
    case IN_NONE: break;
    case IN_BX: return r.bx;
    case IN_CX: return r.cx;
    case IN_DX: return r.dx;
    case IN_CL: return r.cx & 0xFF;
    case IN_CH: return r.cx >> 8;
    case IN_BH: return r.bx >> 8;
  }
  return 0;
}
constexpr void put_field(Registers* r, FieldPlace place, uint16_t value) {
  auto low = [](uint16_t word, uint16_t v) { return static_cast<uint16_t>((word & 0xFF00) | (v & 0xFF)); };
  auto high = [](uint16_t word, uint16_t v) { return static_cast<uint16_t>((word & 0xFF) | (v & 0xFF) << 8); };
  switch (place) {
    case IN_NONE: break;
    case IN_BX: r->bx = value; break;
    case IN_CX: r->cx = value; break;
    case IN_DX: r->dx = value; break;
    case IN_CL: r->cx = low(r->cx, value); break;
    case IN_CH: r->cx = high(r->cx, value); break;
    case IN_BH: r->bx = high(r->bx, value); break;
  }
}

// The fields a request carries in its registers; a request has only those
// its layout places.
struct RequestFields {
  int16_t line = 0;  // a request line, from 1
  uint8_t column = 0;
  uint8_t mode = 0;
  uint8_t command = 0;  // a command's number
};

// The registers of a request of operation `op` carrying `fields`.
constexpr Registers request_registers(RequestOp op, const RequestFields& fields) {
  const RequestLayout& layout = REQUEST_LAYOUTS[op];
  Registers r;
  r.ax = HOST_CALL_ID;
  r.bx = layout.bx;
  r.cx = layout.cx;
  r.dx = layout.dx;
  put_field(&r, layout.line, static_cast<uint16_t>(fields.line));
  put_field(&r, layout.column, fields.column);
  put_field(&r, layout.mode, fields.mode);
  put_field(&r, layout.command, fields.command);
  return r;
}
// Sets the fields that `layout` places, from a request's registers.
constexpr void take_fields(const RequestLayout& layout, const Registers& r, RequestFields* fields) {
  if (layout.line != IN_NONE) fields->line = static_cast<int16_t>(take_field(r, layout.line));
  if (layout.column != IN_NONE) fields->column = static_cast<uint8_t>(take_field(r, layout.column));
  if (layout.mode != IN_NONE) fields->mode = static_cast<uint8_t>(take_field(r, layout.mode));
  if (layout.command != IN_NONE) fields->command = static_cast<uint8_t>(take_field(r, layout.command));
}

// The registers of each request, as the program sends them; lines are
// request lines, from 1.
constexpr Registers present_request() { return request_registers(OP_PRESENT, {}); }
constexpr Registers state_request() { return request_registers(OP_STATE, {}); }
constexpr Registers command_request(uint8_t number) {
  return request_registers(OP_COMMAND, {.command = number});
}
constexpr Registers set_cursor_request(int16_t line, uint8_t column, uint8_t mode) {
  return request_registers(OP_SET_CURSOR, {.line = line, .column = column, .mode = mode});
}
constexpr Registers get_line_request(int16_t line) {
  return request_registers(OP_GET_LINE, {.line = line});
}
constexpr Registers put_line_request(int16_t line) {
  return request_registers(OP_PUT_LINE, {.line = line});
}
constexpr Registers menu_request(uint8_t mode) { return request_registers(OP_MENU, {.mode = mode}); }

// A pick-list request may promise, with MENU_STATE_NEXT in CH, that once
// its answer chooses an entry (entry_from_answer, rules/menu_choice.h) the
// program's next request is a state call. The editor then sends that
// call's answer (the state block, the registers of state_request) right
// after the pick-list's, and does not answer the call again when it comes:
// the program, which reads its answers in order, finds it without waiting.
// Nothing reaches the editor in between, so the block is the one the call
// would have had. An editor that does not know the bit answers the call as
// it comes; the program reads it the same.
constexpr uint16_t MENU_STATE_NEXT = 0x0100;
constexpr Registers menu_request_state_next(uint8_t mode) {
  Registers r = menu_request(mode);
  r.cx |= MENU_STATE_NEXT;
  return r;
}
constexpr bool promises_state_next(const Registers& menu) { return (menu.cx & MENU_STATE_NEXT) != 0; }

// A pick-list request as the editor reads it; texts in Shift-JIS. Only
// items[0] to items[count - 1] are set.
struct MenuView {
  int8_t width = 0;  // the items' width in columns; 0 or less: as wide as the longest
  int8_t count = 0;
  const char* title = nullptr;
  const char* items[MENU_ITEMS_MAX];
};

// A request as the editor serves it: checked against its layout and its
// fields taken out of the registers and data once. Only the fields its
// operation carries are set. Texts point into the frame's data and live as
// long as it does.
struct Request : RequestFields {
  RequestOp op = OP_UNKNOWN;
  bool is_call = false;        // the program waits for the answer
  Registers regs;              // as sent; an answer brings them back
  uint16_t lines_wanted = 0;   // get-line call: 1 to READ_AHEAD_MAX, the asked line first; post: 0
  const char* text = nullptr;  // put line: the new text, zero-terminated
  std::size_t text_length = 0;
  MenuView menu;               // pick-list
};

// No zero byte, CR or LF among `size` bytes: what a put-line text may not
// hold (a line break would split the line when the text is saved).
// Eight bytes at a time (the last eight overlapping the ones before): the
// editor checks every put line of a pass.
inline bool is_plain_text(const unsigned char* p, std::size_t size) {
  if (size < 8) {
    constexpr uint32_t BAD = 1u << 0 | 1u << '\n' | 1u << '\r';
    for (std::size_t i = 0; i < size; ++i)
      if (p[i] <= '\r' && (BAD >> p[i] & 1)) return false;
    return true;
  }
  constexpr uint64_t ONES = 0x0101010101010101u, HIGHS = 0x8080808080808080u;
  // Non-zero exactly when one of the eight bytes of v is zero.
  auto zero_byte = [](uint64_t v) { return (v - ONES) & ~v & HIGHS; };
  auto plain = [&](const unsigned char* at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    // Non-zero exactly when a byte is below 14: most words of a text have
    // none (a tab, say, has), and one test passes them.
    if (((v - ONES * ('\r' + 1)) & ~v & HIGHS) == 0) return true;
    return !(zero_byte(v) | zero_byte(v ^ (ONES * '\n')) | zero_byte(v ^ (ONES * '\r')));
  };
  for (std::size_t i = 0; i + 8 < size; i += 8)
    if (!plain(p + i)) return false;
  return plain(p + size - 8);
}

// Checks an answer's data against its request's layout (that request's BX).
bool check_answer(const Frame& frame, uint16_t request_bx, std::string* err);

// The registers of the answer to a request of operation `op`: the
// request's, with the answer's AX and its result and status words where
// the layout puts them.
constexpr Registers answer_registers(RequestOp op, const Registers& request, uint16_t result,
                                     uint16_t status = 0) {
  const RequestLayout& layout = REQUEST_LAYOUTS[op];
  Registers r = request;
  if (layout.answer_ax) r.ax = layout.answer_ax;
  put_field(&r, layout.result, result);
  put_field(&r, layout.status, status);
  return r;
}
// The result word of an answer, 0 when its AX is not the one the layout asks for.
constexpr uint16_t answer_result(RequestOp op, const Registers& answer) {
  const RequestLayout& layout = REQUEST_LAYOUTS[op];
  if (layout.answer_ax && answer.ax != layout.answer_ax) return 0;
  return take_field(answer, layout.result);
}

// Presence: the editor answers with its signature in AX and a non-zero BX;
// the program reads BX when AX brings the signature back, else 0.
constexpr Registers presence_answer(const Registers& request) {
  return answer_registers(OP_PRESENT, request, 1);
}
constexpr uint16_t presence_result(const Registers& answer) {
  return answer_result(OP_PRESENT, answer);
}

// The pick-list's answer: the item and the status word (0 or 2 when an
// item was chosen).
struct MenuChoice {
  uint16_t status = 1;
  uint16_t item = 0;
};
constexpr Registers menu_answer(const Registers& request, MenuChoice choice) {
  return answer_registers(OP_MENU, request, choice.item, choice.status);
}
constexpr MenuChoice menu_choice(const Registers& answer) {
  MenuChoice choice;
  choice.status = take_field(answer, REQUEST_LAYOUTS[OP_MENU].status);
  choice.item = answer_result(OP_MENU, answer);
  return choice;
}

// The editor's state block, the answer to a state request: lines counted
// from 0.
struct EditorState {
  uint8_t block_follows_cursor;  // 1: the block ends at the cursor line
  uint8_t block_active;          // 1: a block is marked
  int16_t cursor_line;           // lines counted from 0
  int16_t line_count;
  uint16_t unused;
  int16_t block_start;
  int16_t block_end;
};
static_assert(sizeof(EditorState) == EDITOR_STATE_SIZE, "the state block is 12 bytes");
inline constexpr auto EDITOR_STATE_LAYOUT = [](auto& state, const auto& at) {
  at.byte(0, state.block_follows_cursor);
  at.byte(1, state.block_active);
  at.word(2, state.cursor_line);
  at.word(4, state.line_count);
  at.word(6, state.unused);
  at.word(8, state.block_start);
  at.word(10, state.block_end);
};
inline void encode_editor_state(const EditorState& state, unsigned char block[EDITOR_STATE_SIZE]) {
  store_layout(block, state, EDITOR_STATE_LAYOUT);
}
inline void decode_editor_state(const unsigned char block[EDITOR_STATE_SIZE], EditorState* state) {
  load_layout(block, state, EDITOR_STATE_LAYOUT);
}

// A get-line call's data: the number of lines, the requested one first, that
// the program would take in one answer (1 to READ_AHEAD_MAX).
constexpr std::size_t GET_LINE_DATA_SIZE = 2;
inline void put_lines_wanted(unsigned char data[GET_LINE_DATA_SIZE], uint16_t count) {
  store_u16(data, count);
}
inline uint16_t lines_wanted_of(const unsigned char data[GET_LINE_DATA_SIZE]) {
  return load_u16(data);
}

// A get-line answer carries its lines in one or more frames, each a batch:
// n (1 to READ_AHEAD_MAX), with LINE_BATCH_MORE set when another batch of
// the same answer follows, then each line's length (at most LINE_TEXT_MAX),
// all 16-bit little-endian, then the n texts one after another, no zero
// byte among them. The next batch goes on with the line after the last one;
// the editor sends it unasked, so a program can work on the first lines
// while the rest come. The texts travel whole, so a program checks them for
// zero bytes in one search.
constexpr std::size_t LINE_BATCH_HEAD_SIZE = 2;
constexpr uint16_t LINE_BATCH_MORE = 0x8000;
// Bytes of a batch of `count` lines whose texts take `text_bytes`.
constexpr std::size_t line_batch_size(std::size_t count, std::size_t text_bytes) {
  return LINE_BATCH_HEAD_SIZE + 2 * count + text_bytes;
}

// Writes a batch in place: started with the number of lines it will hold,
// then given exactly that many, in order.
struct LineBatchWriter {
  unsigned char* lengths = nullptr;
  unsigned char* texts = nullptr;
  std::size_t size = 0;  // bytes written so far, lengths included
};
inline void line_batch_start(LineBatchWriter* batch, unsigned char* out, std::size_t count,
                             bool more) {
  store_u16(out, static_cast<uint16_t>(count | (more ? LINE_BATCH_MORE : 0)));
  batch->lengths = out + LINE_BATCH_HEAD_SIZE;
  batch->texts = batch->lengths + 2 * count;
  batch->size = line_batch_size(count, 0);
}
inline void line_batch_add(LineBatchWriter* batch, const char* text, std::size_t length) {
  store_u16(batch->lengths, static_cast<uint16_t>(length));
  batch->lengths += 2;
  copy_bytes(batch->texts, text, length);
  batch->texts += length;
  batch->size += length;
}
// The same for a line whose text the sender writes from elsewhere, right
// after the batch's bytes so far (a gathered write): only its length is
// written here, and `texts` stays where the next text follows it.
inline void line_batch_add_elsewhere(LineBatchWriter* batch, std::size_t length) {
  store_u16(batch->lengths, static_cast<uint16_t>(length));
  batch->lengths += 2;
  batch->size += length;
}

// The lines of a get-line answer that check_answer passed.
struct LineBatch {
  std::size_t count = 0;
  bool more = false;  // the answer goes on in the next frame
  const unsigned char* lengths = nullptr;  // `count` 16-bit words
  const unsigned char* texts = nullptr;
};
inline LineBatch line_batch_of(const Frame& answer) {
  LineBatch batch;
  uint16_t head = load_u16(answer.data);
  batch.count = head & ~LINE_BATCH_MORE;
  batch.more = (head & LINE_BATCH_MORE) != 0;
  batch.lengths = answer.data + LINE_BATCH_HEAD_SIZE;
  batch.texts = batch.lengths + 2 * batch.count;
  return batch;
}
inline std::size_t line_length(const LineBatch& batch, std::size_t i) {
  return load_u16(batch.lengths + 2 * i);
}

// The packed pick-list request: width, count, the title and `count` items,
// each zero-terminated, nothing after the last. menu_request_size gives the
// bytes that pack_menu_request writes.
constexpr std::size_t MENU_HEAD_SIZE = 2;
inline constexpr auto MENU_HEAD_LAYOUT = [](auto& menu, const auto& at) {
  at.byte(0, menu.width);
  at.byte(1, menu.count);
};
std::size_t menu_request_size(const MenuView& menu);
void pack_menu_request(const MenuView& menu, unsigned char* block);
// Reads a packed pick-list request; the texts point into `data`.
bool parse_menu_request(const unsigned char* data, std::size_t size, MenuView* menu,
                        std::string* err);

// ---- Decoding a request ----

// Why a request was refused; the words are made apart, by
// describe_request_fault, only for a request refused.
enum RequestFault : uint8_t {
  FAULT_AX,
  FAULT_UNKNOWN_BX,
  FAULT_MUST_WAIT,
  FAULT_CARRIES_DATA,
  FAULT_LINES_WANTED_SIZE,
  FAULT_LINES_WANTED,
  FAULT_TEXT_SIZE,
  FAULT_TEXT,
};
// Sets *err to the line that names `fault` in `frame`; refuse_request
// returns false besides.
[[gnu::cold]] void describe_request_fault(const Frame& frame, RequestFault fault, std::string* err);
inline bool refuse_request(const Frame& frame, RequestFault fault, std::string* err) {
  describe_request_fault(frame, fault, err);
  return false;
}

// Checks a request frame against the layout of operation OP and decodes
// it: its kind, data and fields (decode_request has checked AX and copied
// the registers).
template <RequestOp OP>
[[gnu::always_inline]] inline bool decode_request_as(const Frame& frame, Request* request,
                                                     std::string* err) {
  if constexpr (OP == OP_UNKNOWN) {
    return refuse_request(frame, FAULT_UNKNOWN_BX, err);
  } else {
    constexpr RequestLayout layout = REQUEST_LAYOUTS[OP];
    bool is_call = frame.kind == FRAME_CALL;
    std::size_t n = frame.data_size;
    if (layout.must_wait && !is_call) return refuse_request(frame, FAULT_MUST_WAIT, err);
    if constexpr (layout.data == DATA_NONE) {
      if (n != 0) return refuse_request(frame, FAULT_CARRIES_DATA, err);
    } else if constexpr (layout.data == DATA_LINES_WANTED) {
      // A call asks for lines; a post records a line read from an earlier answer.
      if (n != (is_call ? GET_LINE_DATA_SIZE : 0))
        return refuse_request(frame, FAULT_LINES_WANTED_SIZE, err);
      uint16_t wanted = is_call ? lines_wanted_of(frame.data) : 0;
      if (is_call && (wanted < 1 || wanted > READ_AHEAD_MAX))
        return refuse_request(frame, FAULT_LINES_WANTED, err);
      request->lines_wanted = wanted;
    } else if constexpr (layout.data == DATA_TEXT) {
      if (n < 1 || n > LINE_BUFFER_SIZE) return refuse_request(frame, FAULT_TEXT_SIZE, err);
      if (frame.data[n - 1] != 0 || !is_plain_text(frame.data, n - 1))
        return refuse_request(frame, FAULT_TEXT, err);
      request->text = reinterpret_cast<const char*>(frame.data);
      request->text_length = n - 1;
    } else {
      static_assert(layout.data == DATA_MENU);
      if (!parse_menu_request(frame.data, n, &request->menu, err)) return false;
    }
    take_fields(layout, frame.regs, request);
    request->is_call = is_call;
    request->op = OP;
    return true;
  }
}

// Checks a request frame against the layout of the operation its request
// word names (AX, call or post, the data's size and form, each length
// against its limit) and decodes it. On a malformed request returns false
// with *err set to one "link: " line.
// decode_request_then goes on with `then.template operator()<OP>()` for a
// request decoded, its operation OP told apart in the same switch.
template <typename Then>
[[gnu::always_inline]] inline bool decode_request_then(const Frame& frame, Request* request,
                                                       std::string* err, Then&& then) {
  if (frame.regs.ax != HOST_CALL_ID) return refuse_request(frame, FAULT_AX, err);
  request->regs = frame.regs;
  return with_request_op(frame.regs.bx, [&]<RequestOp OP>() __attribute__((always_inline)) {
    if (!decode_request_as<OP>(frame, request, err)) return false;
    then.template operator()<OP>();
    return true;
  });
}
[[gnu::always_inline]] inline bool decode_request(const Frame& frame, Request* request,
                                                  std::string* err) {
  return decode_request_then(frame, request, err, []<RequestOp>() {});
}
