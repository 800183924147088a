// The wire format of the editor link: the frames that vizuzi and the editor
// (muro-host) exchange over their Unix-domain socket. Both programs include
// this header; docs/link-protocol.md describes the format.
//
// The decoder does no I/O: bytes are fed in, whole frames come out, and
// anything malformed or oversized is an error with an exact message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/line_limits.h"
#include "host/registers.h"

// Frame header: magic, version, kind, a zero byte, payload length (32-bit
// little-endian). The payload is the request's or answer's registers
// (LINK_REGISTERS_SIZE bytes) followed by its data.
constexpr uint8_t LINK_MAGIC = 'M';
constexpr uint8_t LINK_VERSION = 1;
constexpr std::size_t LINK_HEADER_SIZE = 8;
constexpr std::size_t LINK_REGISTERS_SIZE = 10;  // AX BX CX DX ES, 16-bit LE each

// The environment variable that names the inherited socket's descriptor.
constexpr const char LINK_FD_VARIABLE[] = "MURO_LINK_FD";

enum FrameKind : uint8_t {
  FRAME_CALL = 1,    // program to editor: a request whose answer the program reads
  FRAME_POST = 2,    // program to editor: a request that gets no answer
  FRAME_ANSWER = 3,  // editor to program: the answer to the oldest CALL
};

// Limits, each checked on both sides before a length is used (the line's
// own in host/line_limits.h).
constexpr std::size_t MENU_TEXT_MAX = 255;      // bytes of the title or of one item
constexpr std::size_t MENU_ITEMS_MAX = 20;
constexpr std::size_t MENU_REQUEST_MAX = 2 + (MENU_TEXT_MAX + 1) * (1 + MENU_ITEMS_MAX);
constexpr std::size_t EDITOR_STATE_SIZE = 12;
// Lines that one get-line answer may carry (the requested one and the ones
// after it), and the bytes their records may take.
constexpr std::size_t READ_AHEAD_MAX = 4096;
constexpr std::size_t LINE_BATCH_MAX = 1 << 17;
// Data of one request (the largest is a pick-list) and of one answer.
constexpr std::size_t REQUEST_DATA_MAX = MENU_REQUEST_MAX;
constexpr std::size_t ANSWER_DATA_MAX = LINE_BATCH_MAX;
constexpr std::size_t LINK_FRAME_MAX = LINK_HEADER_SIZE + LINK_REGISTERS_SIZE + ANSWER_DATA_MAX;

// One decoded frame. `data` points into the decoder's buffer and stays valid
// until the decoder is next fed or asked for a frame.
struct Frame {
  FrameKind kind = FRAME_CALL;
  Registers regs;
  const unsigned char* data = nullptr;
  std::size_t data_size = 0;
};

// Which frames a decoder accepts: the editor reads requests, the program
// reads answers.
enum LinkSide { SIDE_EDITOR, SIDE_PROGRAM };

struct FrameDecoder {
  LinkSide side = SIDE_EDITOR;
  std::size_t start = 0;   // first byte not yet decoded
  std::size_t filled = 0;  // bytes held
  unsigned char buffer[2 * LINK_FRAME_MAX];
};

enum DecodeResult { DECODE_NEED_MORE, DECODE_FRAME, DECODE_ERROR };

void decoder_init(FrameDecoder* decoder, LinkSide side);

// Room for more bytes: returns where they go and sets *room to how many fit.
// Once the frames held have been taken out, there is room for at least one
// frame of the largest size.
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

// Checks a request's shape against the seven operations: a known request
// word in AX and BX, and data of the size and form that request carries.
bool check_request(const Frame& frame, std::string* err);

// Checks an answer's data against the request it answers (that request's BX).
bool check_answer(const Frame& frame, uint16_t request_bx, std::string* err);

// Get-line requests carry the number of lines, the requested one first, that
// the program would take in one answer (1 to READ_AHEAD_MAX).
constexpr std::size_t GET_LINE_DATA_SIZE = 2;

// A get-line answer is a run of line records: a 16-bit LE length, then that
// many text bytes without a zero byte. Appends one record to `out` at
// *size; returns false when it would not fit in `capacity`.
bool append_line_record(unsigned char* out, std::size_t capacity, std::size_t* size,
                        const char* text, std::size_t length);
// Steps through the records of a checked answer: returns false at the end.
bool next_line_record(const unsigned char** cursor, const unsigned char* end,
                      const char** text, std::size_t* length);

// A pick-list request as the editor reads it.
struct MenuView {
  int8_t width = 0;
  int8_t count = 0;
  const char* title = nullptr;
  const char* items[MENU_ITEMS_MAX] = {};
};

// Reads a packed pick-list request: width, count, the title and `count`
// items, each zero-terminated. The texts point into `data`.
bool parse_menu_request(const unsigned char* data, std::size_t size, MenuView* menu,
                        std::string* err);

// Little-endian words, as the frames carry them.
inline uint16_t load_u16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void store_u16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
