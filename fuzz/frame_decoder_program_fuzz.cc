// The program's end of the link (what vizuzi reads from its editor) on any
// bytes: answers through a SIDE_PROGRAM FrameDecoder, in random chunks (see
// frame_stream.h). Every answer goes through check_answer for every request
// word that an answer can follow (and for the word in its own BX), and the
// verdict must be the one the answer's data calls for: the 12-byte state
// block, line records that hold together, or no data at all. The line
// records of an accepted get-line answer are walked with next_line_record:
// each lies inside the data, within its length limit and without a zero
// byte, and together they cover the data exactly.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame_stream.h"
#include "host/link_protocol.h"

namespace {

std::string hex_word(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", v);
  return text;
}

const uint16_t REQUEST_WORDS[] = {
    REQUEST_PRESENT,  REQUEST_STATE,    REQUEST_SET_CURSOR, REQUEST_MENU,
    REQUEST_GET_LINE, REQUEST_PUT_LINE, 0x0103,             0x0203,
    0x0503,           0x0903,           0x0A03,
};

// Line records: a 16-bit length of at most LINE_TEXT_MAX, then that many
// bytes without a zero byte; 1 to READ_AHEAD_MAX of them, filling the data.
bool line_records_hold(const unsigned char* p, std::size_t size) {
  std::size_t at = 0, records = 0;
  while (at < size) {
    if (size - at < 2) return false;
    std::size_t length = load_u16(p + at);
    at += 2;
    if (length > LINE_TEXT_MAX || size - at < length || std::memchr(p + at, 0, length)) return false;
    at += length;
    ++records;
  }
  return records >= 1 && records <= READ_AHEAD_MAX;
}

bool answer_should_pass(const Frame& f, uint16_t request_bx) {
  switch (request_bx) {
    case REQUEST_STATE: return f.data_size == EDITOR_STATE_SIZE;
    case REQUEST_GET_LINE: return line_records_hold(f.data, f.data_size);
    default: return f.data_size == 0;
  }
}

void walk_line_records(const Frame& f) {
  const unsigned char* cursor = f.data;
  const unsigned char* end = f.data + f.data_size;
  std::size_t records = 0;
  const char* text;
  std::size_t length;
  while (next_line_record(&cursor, end, &text, &length)) {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    if (t < f.data || t + length > end || cursor > end)
      stream_fail("a line record reaches past the answer's data");
    if (length > LINE_TEXT_MAX || std::memchr(text, 0, length))
      stream_fail("an accepted line record is too long or holds a zero byte");
    ++records;
  }
  if (cursor != end || records < 1 || records > READ_AHEAD_MAX)
    stream_fail("the line records do not fill the accepted answer");
}

void check_one(const Frame& f, uint16_t request_bx) {
  std::string err;
  bool passed = check_answer(f, request_bx, &err);
  if (passed != answer_should_pass(f, request_bx))
    stream_fail("check_answer for BX " + hex_word(request_bx) + " said " +
                (passed ? "yes" : "no") + " to " + std::to_string(f.data_size) + " data bytes");
  if (!passed) check_link_message(err, "check_answer");
  if (passed && request_bx == REQUEST_GET_LINE) walk_line_records(f);
}

void check_answer_frame(const Frame& f) {
  if (f.kind != FRAME_ANSWER) stream_fail("the program decoded a non-answer");
  if (f.data_size > ANSWER_DATA_MAX) stream_fail("answer data beyond ANSWER_DATA_MAX");
  for (uint16_t bx : REQUEST_WORDS) check_one(f, bx);
  check_one(f, f.regs.bx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  decode_fuzz_input(SIDE_PROGRAM, data, size, check_answer_frame);
  return 0;
}
