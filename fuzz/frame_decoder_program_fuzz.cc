// The program's end of the link (what vizuzi reads from its editor) on any
// bytes: answers through a SIDE_PROGRAM FrameDecoder, in random chunks (see
// frame_stream.h). Every answer goes through check_answer for every request
// word that an answer can follow (and for the word in its own BX), and the
// verdict must be the one the answer's data calls for: the 12-byte state
// block, a batch of lines that holds together, or no data at all. The
// lines of an accepted get-line answer are walked with line_batch_of and
// line_length: each lies inside the data, within its length limit and
// without a zero byte, and together they cover the data exactly.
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

// A batch: a count of 1 to READ_AHEAD_MAX lines (the top bit says whether
// another batch follows), their lengths of at most LINE_TEXT_MAX, then texts
// that fill the rest exactly, without a zero byte.
bool line_batch_holds(const unsigned char* p, std::size_t size) {
  if (size < 2) return false;
  std::size_t count = load_u16(p) & 0x7FFF;
  if (count < 1 || count > READ_AHEAD_MAX || size < 2 + 2 * count) return false;
  std::size_t texts = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t length = load_u16(p + 2 + 2 * i);
    if (length > LINE_TEXT_MAX) return false;
    texts += length;
  }
  std::size_t at = 2 + 2 * count;
  return texts == size - at && !std::memchr(p + at, 0, texts);
}

bool answer_should_pass(const Frame& f, uint16_t request_bx) {
  switch (request_bx) {
    case REQUEST_STATE: return f.data_size == EDITOR_STATE_SIZE;
    case REQUEST_GET_LINE: return line_batch_holds(f.data, f.data_size);
    default: return f.data_size == 0;
  }
}

void walk_line_batch(const Frame& f) {
  LineBatch batch = line_batch_of(f);
  const unsigned char* end = f.data + f.data_size;
  const unsigned char* text = batch.texts;
  if (batch.count < 1 || batch.count > READ_AHEAD_MAX || batch.texts > end ||
      batch.more != ((load_u16(f.data) & LINE_BATCH_MORE) != 0))
    stream_fail("an accepted batch has a count beyond its limits or its data");
  for (std::size_t i = 0; i < batch.count; ++i) {
    std::size_t length = line_length(batch, i);
    if (length > LINE_TEXT_MAX || text + length > end || std::memchr(text, 0, length))
      stream_fail("an accepted line is too long, reaches past the data or holds a zero byte");
    text += length;
  }
  if (text != end) stream_fail("the lines do not fill the accepted answer");
}

void check_one(const Frame& f, uint16_t request_bx) {
  std::string err;
  bool passed = check_answer(f, request_bx, &err);
  if (passed != answer_should_pass(f, request_bx))
    stream_fail("check_answer for BX " + hex_word(request_bx) + " said " +
                (passed ? "yes" : "no") + " to " + std::to_string(f.data_size) + " data bytes");
  if (!passed) check_link_message(err, "check_answer");
  if (passed && request_bx == REQUEST_GET_LINE) walk_line_batch(f);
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
