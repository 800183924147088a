// The wire format of the editor link: the frames that vizuzi and the editor
// (muro-host) exchange over their Unix-domain socket. Both programs include
// this header; docs/link-protocol.md describes the format.
//
// The decoder does no I/O: bytes are fed in, whole frames come out, and
// anything malformed or oversized is an error with an exact message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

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

// Frame header: magic, version, kind, a zero byte, payload length (32-bit
// little-endian). The payload is the request's or answer's registers
// (LINK_REGISTERS_SIZE bytes) followed by its data.
constexpr uint8_t LINK_MAGIC = 'M';
constexpr uint8_t LINK_VERSION = 2;
constexpr std::size_t LINK_HEADER_SIZE = 8;
constexpr std::size_t LINK_REGISTERS_SIZE = 10;  // AX BX CX DX ES, 16-bit LE each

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
// at `out`). Inline: the program writes one for every request.
inline void put_frame_head(unsigned char* out, FrameKind kind, const Registers& regs,
                           std::size_t size);

// ---- Runs of posts ----
// A FRAME_POSTS frame carries posts one after another, each as its BX, CX,
// DX and the size of its data (16-bit little-endian words), then the data.
// AX is HOST_CALL_ID and ES 0 for every one of them; the frame's own
// registers are not used (zero). The program gathers its posts in one run
// until the run is full or it makes a call.
constexpr std::size_t POST_HEAD_SIZE = 8;

// Writes one post at `out` (POST_HEAD_SIZE + size bytes, `size` at most
// REQUEST_DATA_MAX). Inline: the program writes one for most requests.
inline void put_post(unsigned char* out, const Registers& regs, const void* data,
                     std::size_t size);

enum PostStep { POST_TAKEN, POST_RUN_END, POST_MALFORMED };

// Takes the post at *at out of a run's data as a FRAME_POST frame (its
// data inside the run's) and moves *at past it. POST_RUN_END at the end;
// POST_MALFORMED, with *err set to one "link: " line, when the run ends
// inside a post or a post's data is over REQUEST_DATA_MAX.
inline PostStep next_post(const Frame& run, std::size_t* at, Frame* post, std::string* err);

// ---- The seven requests and their answers ----
// Each message's encoding and decoding sit together below: the program
// builds requests and reads answers with them, the editor the other way
// round.

// The operation a request word (BX) names.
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
// Inline: both ends ask it of every request.
inline RequestOp request_op(uint16_t bx) {
  switch (bx) {
    case REQUEST_PRESENT: return OP_PRESENT;
    case REQUEST_STATE: return OP_STATE;
    case REQUEST_SET_CURSOR: return OP_SET_CURSOR;
    case REQUEST_MENU: return OP_MENU;
    case REQUEST_GET_LINE: return OP_GET_LINE;
    case REQUEST_PUT_LINE: return OP_PUT_LINE;
  }
  return request_group(bx) == GROUP_COMMAND ? OP_COMMAND : OP_UNKNOWN;
}

// The registers of each request, as the program sends them. A command
// carries its number in BX's function byte; lines are 1-based request
// lines. Inline, since the program makes three of them a line.
inline Registers request_registers(uint16_t bx, uint16_t cx = 0, uint16_t dx = 0) {
  Registers r;
  r.ax = HOST_CALL_ID;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  return r;
}
inline Registers present_request() { return request_registers(REQUEST_PRESENT, HOST_SIGNATURE); }
inline Registers state_request() { return request_registers(REQUEST_STATE, 0, STATE_REQUEST_WORD); }
inline Registers command_request(uint8_t number) {
  return request_registers(static_cast<uint16_t>(number << 8 | GROUP_COMMAND));
}
inline Registers set_cursor_request(int16_t line, uint8_t column, uint8_t mode) {
  return request_registers(REQUEST_SET_CURSOR, static_cast<uint16_t>(mode << 8 | column),
                           static_cast<uint16_t>(line));
}
inline Registers get_line_request(int16_t line) {
  return request_registers(REQUEST_GET_LINE, static_cast<uint16_t>(line));
}
inline Registers put_line_request(int16_t line) {
  return request_registers(REQUEST_PUT_LINE, static_cast<uint16_t>(line));
}
inline Registers menu_request(uint8_t mode) {
  return request_registers(REQUEST_MENU, mode);  // CL = mode, CH = 0
}

// A pick-list request as the editor reads it; texts in Shift-JIS. Only
// items[0] to items[count - 1] are set.
struct MenuView {
  int8_t width = 0;  // the items' width in columns; 0 or less: as wide as the longest
  int8_t count = 0;
  const char* title = nullptr;
  const char* items[MENU_ITEMS_MAX];
};

// A request as the editor serves it: checked against its operation and its
// fields taken out of the registers and data once. Texts point into the
// frame's data and live as long as it does.
struct Request {
  RequestOp op = OP_UNKNOWN;
  bool is_call = false;        // the program waits for the answer
  Registers regs;              // as sent; an answer brings them back
  int16_t line = 0;            // set cursor (DX), get line and put line (CX)
  uint8_t column = 0;          // set cursor: CL
  uint8_t mode = 0;            // set cursor: CH; pick-list: CL
  uint8_t command = 0;         // command: its number
  uint16_t lines_wanted = 0;   // get-line call: 1 to READ_AHEAD_MAX lines, the asked one first
  const char* text = nullptr;  // put line: the new text, zero-terminated
  std::size_t text_length = 0;
  MenuView menu;               // pick-list
};

// Checks a request frame's shape against the seven operations (a known
// request word in AX and BX, and data of the size and form that request
// carries) and decodes it. On a malformed request returns false with *err
// set to one "link: " line. Inline for the posts of a pass (below).
inline bool decode_request(const Frame& frame, Request* request, std::string* err);

// decode_request for all but the well-formed posts of a pass.
bool decode_any_request(const Frame& frame, Request* request, std::string* err);

// No zero byte, CR or LF among `size` bytes: what a put-line text may not
// hold (a line break would split the line when the text is saved).
// Eight bytes at a time (the last eight overlapping the ones before), as
// the editor checks every put line of a pass.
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
    return !(zero_byte(v) | zero_byte(v ^ (ONES * '\n')) | zero_byte(v ^ (ONES * '\r')));
  };
  for (std::size_t i = 0; i + 8 < size; i += 8)
    if (!plain(p + i)) return false;
  return plain(p + size - 8);
}

// Checks an answer's data against the request it answers (that request's BX).
bool check_answer(const Frame& frame, uint16_t request_bx, std::string* err);

// Presence: the editor answers with its signature in AX and a non-zero BX;
// the program reads BX when AX brings the signature back, else 0.
Registers presence_answer(const Registers& request);
uint16_t presence_result(const Registers& answer);

// The editor's state block, as it travels: byte 0 block_follows_cursor,
// byte 1 block_active, then 16-bit little-endian words: cursor_line,
// line_count, unused, block_start, block_end (lines counted from 0).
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
void encode_editor_state(const EditorState& state, unsigned char block[EDITOR_STATE_SIZE]);
void decode_editor_state(const unsigned char block[EDITOR_STATE_SIZE], EditorState* state);

// Get-line requests carry the number of lines, the requested one first, that
// the program would take in one answer (1 to READ_AHEAD_MAX).
constexpr std::size_t GET_LINE_DATA_SIZE = 2;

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
  std::memcpy(batch->texts, text, length);
  batch->texts += length;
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
std::size_t menu_request_size(const MenuView& menu);
void pack_menu_request(const MenuView& menu, unsigned char* block);
// Reads a packed pick-list request; the texts point into `data`.
bool parse_menu_request(const unsigned char* data, std::size_t size, MenuView* menu,
                        std::string* err);

// The pick-list's answer: the item in BX, the status word in CX (0 or 2
// when an item was chosen).
struct MenuChoice {
  uint16_t status = 1;
  uint16_t item = 0;
};
Registers menu_answer(const Registers& request, MenuChoice choice);
MenuChoice menu_choice(const Registers& answer);

inline void put_frame_head(unsigned char* out, FrameKind kind, const Registers& regs,
                           std::size_t size) {
  out[0] = LINK_MAGIC;
  out[1] = LINK_VERSION;
  out[2] = kind;
  out[3] = 0;
  store_u32(out + 4, static_cast<uint32_t>(LINK_REGISTERS_SIZE + size));
  unsigned char* r = out + LINK_HEADER_SIZE;
  store_u16(r, regs.ax);
  store_u16(r + 2, regs.bx);
  store_u16(r + 4, regs.cx);
  store_u16(r + 6, regs.dx);
  store_u16(r + 8, regs.es);
}

inline void put_post(unsigned char* out, const Registers& regs, const void* data,
                     std::size_t size) {
  store_u16(out, regs.bx);
  store_u16(out + 2, regs.cx);
  store_u16(out + 4, regs.dx);
  store_u16(out + 6, static_cast<uint16_t>(size));
  if (size) std::memcpy(out + POST_HEAD_SIZE, data, size);
}

// The fault of a post that next_post refused, away from the path every post takes.
PostStep refuse_post(const Frame& run, std::size_t at, std::string* err);

inline PostStep next_post(const Frame& run, std::size_t* at, Frame* post, std::string* err) {
  std::size_t left = run.data_size - *at;
  if (left == 0) return POST_RUN_END;
  const unsigned char* p = run.data + *at;
  if (left < POST_HEAD_SIZE) return refuse_post(run, *at, err);
  std::size_t size = load_u16(p + 6);
  if (size > REQUEST_DATA_MAX || left - POST_HEAD_SIZE < size) return refuse_post(run, *at, err);
  post->kind = FRAME_POST;
  post->regs.ax = HOST_CALL_ID;
  post->regs.bx = load_u16(p);
  post->regs.cx = load_u16(p + 2);
  post->regs.dx = load_u16(p + 4);
  post->regs.es = 0;
  post->data = p + POST_HEAD_SIZE;
  post->data_size = size;
  *at += POST_HEAD_SIZE + size;
  return POST_TAKEN;
}

// The cursor, get-line and put-line posts that make up a pass, well formed,
// decoded in a few steps; every other request and every refusal apart.
inline bool decode_request(const Frame& frame, Request* request, std::string* err) {
  const Registers& r = frame.regs;
  std::size_t n = frame.data_size;
  if (frame.kind == FRAME_POST && r.ax == HOST_CALL_ID) {
    // Set for every case here; decode_any_request sets them again.
    request->is_call = false;
    request->regs = r;
    switch (r.bx) {
      case REQUEST_SET_CURSOR:
        if (n != 0) break;
        request->op = OP_SET_CURSOR;
        request->line = static_cast<int16_t>(r.dx);
        request->column = static_cast<uint8_t>(r.cx & 0xFF);
        request->mode = static_cast<uint8_t>(r.cx >> 8);
        return true;
      case REQUEST_GET_LINE:
        if (n != 0) break;
        request->op = OP_GET_LINE;
        request->line = static_cast<int16_t>(r.cx);
        request->lines_wanted = 0;
        return true;
      case REQUEST_PUT_LINE:
        if (n < 1 || n > LINE_BUFFER_SIZE || frame.data[n - 1] != 0 ||
            !is_plain_text(frame.data, n - 1))
          break;
        request->op = OP_PUT_LINE;
        request->line = static_cast<int16_t>(r.cx);
        request->text = reinterpret_cast<const char*>(frame.data);
        request->text_length = n - 1;
        return true;
    }
  }
  return decode_any_request(frame, request, err);
}
