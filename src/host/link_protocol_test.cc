/*
 * Checks the link's wire format from both ends: raw bytes, frames, the requests and answers inside
 * them, and the exact text of the errors. The usual path is that frame_bytes encodes a frame,
 * decode_bytewise passes it through the decoder, and decode_request turns the resulting frame into
 * a Request whose fields are compared. Answers, menu blocks, line batches and editor state are
 * also packed and unpacked directly, without a decoder. The tests that decode share one decoder
 * object, so it has to be initialised for the receiving side before bytes are fed to it.
 */
#include "host/link_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rules/menu_desc.h"

namespace {

// Gives encode_frame room for the largest frame, then cuts the vector to the size it returns. A
// refused frame has size 0 and so becomes an empty vector. Data goes in by pointer and length, so
// zero bytes inside it are kept; callers need the counted std::string constructor to get them that
// far.
std::vector<unsigned char> frame_bytes(FrameKind kind, Registers regs, const std::string& data) {
  std::vector<unsigned char> out(LINK_FRAME_MAX);
  std::size_t n = encode_frame(out.data(), out.size(), kind, regs, data.data(), data.size());
  out.resize(n);
  return out;
}

// Puts HOST_CALL_ID in AX because decode_request refuses a request with another value there, as
// the 0x2000 case in RequestShapes shows.
Registers request(uint16_t bx, uint16_t cx = 0) {
  Registers r;
  r.ax = HOST_CALL_ID;
  r.bx = bx;
  r.cx = cx;
  return r;
}

// Outlives decode_bytewise, whose callers go on reading frame->data after it has returned. Nothing
// resets it between tests: bytes left by one would run into the next without decoder_init.
FrameDecoder decoder;

// Feeds `bytes` one at a time and returns what the decoder made of them.
DecodeResult decode_bytewise(const std::vector<unsigned char>& bytes, LinkSide side, Frame* frame,
                             std::string* err) {
  decoder_init(&decoder, side);
  // With no bytes at all the loop is skipped and this value is returned, so a frame the encoder
  // refused fails its caller's check for DECODE_FRAME.
  DecodeResult result = DECODE_NEED_MORE;
  for (unsigned char b : bytes) {
    // Looks at the result of the byte before: a frame reported complete while bytes are still to
    // come fails here, so a good frame may only appear with its last byte.
    EXPECT_EQ(result, DECODE_NEED_MORE);
    decoder_feed(&decoder, &b, 1);
    result = decoder_next(&decoder, frame, err);
    // A bad header is reported before the rest of the frame is fed. Going on would trip the check
    // at the top of the loop and might replace the error text.
    if (result == DECODE_ERROR) break;
  }
  return result;
}

TEST(LinkProtocol, FramesSurviveByteWiseDelivery) {
  Registers regs = request(REQUEST_PUT_LINE, 7);
  regs.dx = 0x1234;
  regs.es = 0xBEEF;
  // Eight characters and the zero byte make 9. The count is needed because a plain literal would
  // stop at the zero, and put-line text must carry it.
  std::string text("12.50 kg\0", 9);
  Frame frame;
  std::string err;
  ASSERT_EQ(decode_bytewise(frame_bytes(FRAME_POST, regs, text), SIDE_EDITOR, &frame, &err),
            DECODE_FRAME);
  EXPECT_EQ(frame.kind, FRAME_POST);
  EXPECT_EQ(frame.regs.ax, HOST_CALL_ID);
  EXPECT_EQ(frame.regs.bx, REQUEST_PUT_LINE);
  EXPECT_EQ(frame.regs.cx, 7);
  EXPECT_EQ(frame.regs.dx, 0x1234);
  EXPECT_EQ(frame.regs.es, 0xBEEF);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame.data), frame.data_size), text);
  Request decoded;
  EXPECT_TRUE(decode_request(frame, &decoded, &err)) << err;
}

TEST(LinkProtocol, SeveralFramesInOneFeedComeOutInOrder) {
  decoder_init(&decoder, SIDE_EDITOR);
  for (uint16_t line = 1; line <= 3; ++line) {
    auto bytes = frame_bytes(FRAME_POST, request(REQUEST_SET_CURSOR, 0), "");
    // Overwrites the low byte of DX in the encoded frame. After the 8 header bytes come the
    // registers, two bytes each with the low byte first: AX at 0, BX at 2, CX at 4, DX at 6.
    bytes[LINK_HEADER_SIZE + 6] = static_cast<unsigned char>(line);  // DX
    decoder_feed(&decoder, bytes.data(), bytes.size());
  }
  Frame frame;
  std::string err;
  for (uint16_t line = 1; line <= 3; ++line) {
    ASSERT_EQ(decoder_next(&decoder, &frame, &err), DECODE_FRAME);
    EXPECT_EQ(frame.regs.dx, line);
  }
  // The third frame must use up the buffer exactly: a wrong frame length would leave pending bytes
  // or produce a fourth result.
  EXPECT_EQ(decoder_next(&decoder, &frame, &err), DECODE_NEED_MORE);
  EXPECT_EQ(decoder_pending(&decoder), 0u);
}

// A reader that takes at most the rest of the frame being received (as the
// program reads its answers) decodes the large answers of a pass where they
// landed: at most a short tail of a frame, read with the end of the one
// before, is moved. A pass's answer (a small first batch, then nearly full
// ones) keeps to the buffer's first pages; any mix of sizes is read right.
TEST(LinkProtocol, ReadingToTheFramesEndMovesOnlyShortTailsAndKeepsToTheFrontPages) {
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;
    // For a pass's answer the bound is the small first frame (head plus an eighth of the largest
    // data), one full frame behind it and one short tail. The mixed sizes may use the whole
    // buffer.
    std::size_t most_filled;  // the bytes of the buffer that may be used
  } cases[] = {
      {"a pass's answer",
       {ANSWER_DATA_MAX / 8, ANSWER_DATA_MAX - 11, ANSWER_DATA_MAX - 5, ANSWER_DATA_MAX,
        ANSWER_DATA_MAX - 2000, ANSWER_DATA_MAX - 11, 700},
       LINK_FRAME_HEAD_SIZE + ANSWER_DATA_MAX / 8 + LINK_FRAME_MAX + DECODER_SHORT_TAIL},
      {"sizes mixed",
       {ANSWER_DATA_MAX / 8, ANSWER_DATA_MAX, 0, ANSWER_DATA_MAX - 11, ANSWER_DATA_MAX,
        LINK_FRAME_MAX / 2 + 100, 12, ANSWER_DATA_MAX, 3},
       sizeof decoder.buffer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> stream;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      // Each frame is filled with its own letter, 'a' for the first, 'b' for the second, so a
      // frame cut at the wrong place shows a neighbour's letter or a wrong length.
      auto frame = frame_bytes(FRAME_ANSWER, request(REQUEST_STATE), std::string(c.sizes[i], 'a' + i));
      stream.insert(stream.end(), frame.begin(), frame.end());
    }
    decoder_init(&decoder, SIDE_PROGRAM);
    std::size_t fed = 0, taken = 0, most_filled = 0;
    std::string err;
    // Acts as the reader: it drains the complete frames first and asks for space only when the
    // decoder needs more. A frame's data is compared before the next decoder_space call, which may
    // move bytes in the buffer.
    while (taken < c.sizes.size()) {
      Frame frame;
      DecodeResult result = decoder_next(&decoder, &frame, &err);
      ASSERT_NE(result, DECODE_ERROR) << err;
      if (result == DECODE_FRAME) {
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(frame.data), frame.data_size),
                  std::string(c.sizes[taken], 'a' + taken));
        ++taken;
        continue;
      }
      std::size_t pending = decoder_pending(&decoder);
      // Has to be noted before decoder_space, which may move the pending bytes and change
      // decoder.start.
      const unsigned char* was = decoder.buffer + decoder.start;
      std::size_t room = 0;
      unsigned char* where = decoder_space(&decoder, &room);
      // New bytes go directly behind the pending ones, so where - pending is the place the pending
      // bytes now start. If that differs from the old start they were moved, which is allowed only
      // for a short tail.
      if (where - pending != was) {
        EXPECT_LE(pending, DECODER_SHORT_TAIL) << "moved";
      }
      // Takes the least of the free room, what the decoder asks for and what is left of the
      // stream. A zero here would make the loop spin for ever, hence the assertion that follows.
      std::size_t n = std::min({room, decoder_frame_rest(&decoder), stream.size() - fed});
      ASSERT_GT(n, 0u);
      std::memcpy(where, stream.data() + fed, n);
      decoder_commit(&decoder, n);
      fed += n;
      most_filled = std::max(most_filled, decoder.filled);
    }
    EXPECT_LE(most_filled, c.most_filled);
  }
}

// Starts from a valid 18-byte call frame and spoils one header byte per case. Bytes 4 to 7 hold
// the payload size, low byte first, and it is 10 here, for the five registers. Setting byte 6 to 1
// adds 65536 and gives 65546; setting byte 4 to 9 falls one short of the registers. The side is
// the receiving one, so the same kind byte can be right for one end and wrong for the other.
TEST(LinkProtocol, MalformedHeadersAreExactErrors) {
  struct Case {
    std::size_t offset;
    unsigned char value;
    LinkSide side;
    const char* message;
  } cases[] = {
      {0, 'X', SIDE_EDITOR, "link: frame does not start with the link's magic byte (got 0x0058)"},
      {1, 1, SIDE_EDITOR, "link: frame of protocol version 1, this end speaks version 2"},
      {2, FRAME_ANSWER, SIDE_EDITOR, "link: unexpected frame kind 3 from the program"},
      {2, FRAME_CALL, SIDE_PROGRAM, "link: unexpected frame kind 1 from the editor"},
      {3, 1, SIDE_EDITOR, "link: frame header byte 3 is 1, not 0"},
      {6, 1, SIDE_EDITOR, "link: call frame of 65546 payload bytes (from 10 to 5388)"},
      {4, 9, SIDE_EDITOR, "link: call frame of 9 payload bytes (from 10 to 5388)"},
  };
  for (const Case& c : cases) {
    auto bytes = frame_bytes(FRAME_CALL, request(REQUEST_PRESENT), "");
    bytes[c.offset] = c.value;
    Frame frame;
    std::string err;
    EXPECT_EQ(decode_bytewise(bytes, c.side, &frame, &err), DECODE_ERROR) << c.message;
    EXPECT_EQ(err, c.message);
  }
}

TEST(LinkProtocol, OversizedAnswerIsRefusedBeforeItsBytesArrive) {
  // The last four bytes are the payload size, low byte first: 0x7F000000 is 2130706432. Only these
  // 8 bytes are fed, so the refusal must come from the header alone, before the decoder waits for
  // a payload that its buffer could not hold.
  unsigned char header[LINK_HEADER_SIZE] = {LINK_MAGIC, LINK_VERSION, FRAME_ANSWER, 0, 0, 0, 0, 0x7F};
  decoder_init(&decoder, SIDE_PROGRAM);
  decoder_feed(&decoder, header, sizeof header);
  Frame frame;
  std::string err;
  EXPECT_EQ(decoder_next(&decoder, &frame, &err), DECODE_ERROR);
  EXPECT_EQ(err, "link: answer frame of 2130706432 payload bytes (from 10 to 65528)");
}

TEST(LinkProtocol, EncoderRefusesDataBeyondTheKindsLimit) {
  std::vector<unsigned char> out(LINK_FRAME_MAX);
  std::string big(REQUEST_DATA_MAX + 1, 'x');
  // The output buffer could hold this frame, so the 0 comes from the limit on a call's data and
  // not from lack of room.
  EXPECT_EQ(encode_frame(out.data(), out.size(), FRAME_CALL, request(REQUEST_MENU), big.data(),
                         big.size()),
            0u);
  // Here the room is what is missing: 18 bytes of header and registers plus 3 of data need 21, one
  // more than the 20 offered.
  EXPECT_EQ(encode_frame(out.data(), 20, FRAME_POST, request(REQUEST_PUT_LINE), "ab", 3), 0u);
}

// Refused requests still arrive as good frames: the decoder checks only the framing, and
// decode_request judges AX, BX, the kind and the data. Numbers are stored low byte first, so the
// get-line data 00 04 asks for 1024 lines. The put-line text of 2049 zero bytes breaks two rules,
// and the expected message shows that its size is checked before its content. Tab and 0x1A are
// allowed in a text; a zero byte is allowed only at its end.
TEST(LinkProtocol, RequestShapes) {
  struct Case {
    FrameKind kind;
    uint16_t ax, bx;
    std::string data;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {FRAME_CALL, HOST_CALL_ID, REQUEST_PRESENT, "", nullptr},
      {FRAME_CALL, 0x2000, REQUEST_PRESENT, "", "link: request with AX 0x2000, not 0x20CA"},
      {FRAME_POST, HOST_CALL_ID, REQUEST_STATE, "", "link: request 0x0201 must wait for its answer"},
      {FRAME_POST, HOST_CALL_ID, 0x0A03, "", nullptr},
      {FRAME_POST, HOST_CALL_ID, 0x0A03, "x", "link: command request carries data"},
      {FRAME_CALL, HOST_CALL_ID, REQUEST_GET_LINE, std::string("\x00\x04", 2), nullptr},
      {FRAME_CALL, HOST_CALL_ID, REQUEST_GET_LINE, std::string("\x00\x00", 2),
       "link: get-line call asks for 0 lines (from 1 to 32767)"},
      {FRAME_POST, HOST_CALL_ID, REQUEST_GET_LINE, "", nullptr},
      {FRAME_POST, HOST_CALL_ID, REQUEST_PUT_LINE, std::string("ok\0", 3), nullptr},
      {FRAME_POST, HOST_CALL_ID, REQUEST_PUT_LINE, "ok",
       "link: put-line text is not one zero-terminated text"},
      {FRAME_POST, HOST_CALL_ID, REQUEST_PUT_LINE, std::string("a\0b\0", 4),
       "link: put-line text is not one zero-terminated text"},
      {FRAME_POST, HOST_CALL_ID, REQUEST_PUT_LINE, std::string("tab\tand \x1A\0", 10), nullptr},
      {FRAME_POST, HOST_CALL_ID, REQUEST_PUT_LINE, std::string("12\n3\0", 5),
       "link: put-line text holds a line break (CR or LF)"},
      {FRAME_POST, HOST_CALL_ID, REQUEST_PUT_LINE, std::string("12\r\0", 4),
       "link: put-line text holds a line break (CR or LF)"},
      {FRAME_POST, HOST_CALL_ID, REQUEST_PUT_LINE, std::string("\r\n\0", 3),
       "link: put-line text holds a line break (CR or LF)"},
      {FRAME_POST, HOST_CALL_ID, REQUEST_PUT_LINE, std::string(LINE_BUFFER_SIZE + 1, '\0'),
       "link: put-line text of 2049 bytes (from 1 to 2048 with its zero byte)"},
      {FRAME_CALL, HOST_CALL_ID, 0x0904, "", "link: unknown request BX 0x0904"},
  };
  for (const Case& c : cases) {
    Registers regs;
    regs.ax = c.ax;
    regs.bx = c.bx;
    auto bytes = frame_bytes(c.kind, regs, c.data);
    Frame frame;
    std::string err;
    ASSERT_EQ(decode_bytewise(bytes, SIDE_EDITOR, &frame, &err), DECODE_FRAME);
    Request decoded;
    EXPECT_EQ(decode_request(frame, &decoded, &err), c.error == nullptr) << c.bx << " " << err;
    if (c.error) {
      EXPECT_EQ(err, c.error);
    }
  }
}

// A refusal names the request by its layout (or by its request word when
// the layout gives no name) and the limit it broke.
TEST(LinkProtocol, RefusalsNameTheRequestAndItsLimit) {
  // READ_AHEAD_MAX is 32767, so this asks for 32768 lines, the first count refused. The data has
  // the right size, which leaves the count as the only thing wrong with that call.
  unsigned char many[GET_LINE_DATA_SIZE];
  put_lines_wanted(many, READ_AHEAD_MAX + 1);
  // Each case breaks one rule and keeps the rest valid. The posted menu, for example, carries a
  // well-formed block (width 20, no items, title "T"), so it can only be refused for not waiting.
  // A get-line call needs its two data bytes, while a get-line post may have none.
  struct Case {
    FrameKind kind;
    Registers regs;
    std::string data;
    const char* error;
  } cases[] = {
      {FRAME_POST, present_request(), "", "link: request 0x0000 must wait for its answer"},
      {FRAME_CALL, present_request(), "x", "link: request 0x0000 carries data"},
      {FRAME_POST, menu_request(1), std::string("\x14\x00T\0", 4),
       "link: pick-list request must wait for its answer"},
      {FRAME_POST, set_cursor_request(1, 1, 0), "x", "link: cursor request carries data"},
      {FRAME_POST, get_line_request(1), "xx", "link: get-line post carries 2 data bytes"},
      {FRAME_CALL, get_line_request(1), "x", "link: get-line call carries 1 data bytes"},
      {FRAME_CALL, get_line_request(1), std::string(reinterpret_cast<char*>(many), sizeof many),
       "link: get-line call asks for 32768 lines (from 1 to 32767)"},
      {FRAME_POST, put_line_request(1), "",
       "link: put-line text of 0 bytes (from 1 to 2048 with its zero byte)"},
      {FRAME_POST, request(0x0004), "", "link: unknown request BX 0x0004"},
  };
  for (const Case& c : cases) {
    Frame frame;
    std::string err;
    ASSERT_EQ(decode_bytewise(frame_bytes(c.kind, c.regs, c.data), SIDE_EDITOR, &frame, &err),
              DECODE_FRAME);
    Request decoded;
    EXPECT_FALSE(decode_request(frame, &decoded, &err)) << c.error;
    EXPECT_EQ(err, c.error);
  }
}

// The put-line check reads eight bytes at a time: a zero byte, CR or LF is
// found at every place in texts of every length around those words, and
// bytes next to them in value (0x01, 0x0B, 0x0C, 0x0E, 0x8A, 0xFF) pass.
// Texts with no byte below 0x0E, as most are, take a shorter test of their
// own.
TEST(LinkProtocol, PlainTextCheckFindsABadByteAnywhere) {
  // Seven values repeat against words of eight bytes, so each value moves one place from word to
  // word: 0x01 stands at 0, 7, 14 and 21, which are places 0, 7, 6 and 5 of their words. 0x8A is
  // LF with its top bit set, which a test that drops that bit would mistake for a line break.
  const std::string mixed = {'\x01', '\x0B', '\x0C', '\x0E', '\x8A', '\xFF', '9'};
  const std::string high_only = {'\x0E', '\x8A', '\xFF', '9', ' ', '\x7F'};
  for (const std::string& near : {mixed, high_only}) {
    // Sizes 0 to 40 run from the empty text, which passes, to five full words, with each possible
    // remainder after the last full word.
    for (std::size_t size = 0; size <= 40; ++size) {
      std::string text(size, '\0');
      for (std::size_t i = 0; i < size; ++i) text[i] = near[i % near.size()];
      auto bytes = reinterpret_cast<const unsigned char*>(text.data());
      EXPECT_TRUE(is_plain_text(bytes, size)) << size;
      for (std::size_t at = 0; at < size; ++at) {
        for (char bad : {'\0', '\n', '\r'}) {
          std::string spoiled = text;
          // In a high_only text this is the one byte below 0x0E, so the shorter test has to notice
          // it wherever it stands.
          spoiled[at] = bad;
          EXPECT_FALSE(is_plain_text(reinterpret_cast<const unsigned char*>(spoiled.data()), size))
              << "size " << size << ", byte " << int(bad) << " at " << at;
        }
      }
    }
  }
}

// Each request as the program builds it comes out of the editor's decoder
// with the fields it was built from.
TEST(LinkProtocol, EveryRequestRoundTrips) {
  std::string put("492.13 in\0", 10);
  unsigned char wanted[GET_LINE_DATA_SIZE];
  store_u16(wanted, READ_AHEAD_MAX);
  // The zero bytes are added as characters, since appending a C string would drop them. The block
  // reads: width 20, one item, title "T", item "one".
  std::string packed = std::string("\x14\x01", 2) + "T" + '\0' + "one" + '\0';
  // Fields that a request does not use are expected to be 0, so decode_request must set them as
  // well. text_length leaves out the closing zero byte: the 10 data bytes of the put-line case
  // count as 9. Lines are signed, hence the cases -32768 and -1.
  struct Want {
    RequestOp op;
    int16_t line;
    uint8_t column, mode, command;
    std::size_t lines_wanted, text_length;
  };
  struct Case {
    FrameKind kind;
    Registers regs;
    std::string data;
    Want want;
  } cases[] = {
      {FRAME_CALL, present_request(), "", {OP_PRESENT, 0, 0, 0, 0, 0, 0}},
      {FRAME_CALL, state_request(), "", {OP_STATE, 0, 0, 0, 0, 0, 0}},
      {FRAME_POST, command_request(255), "", {OP_COMMAND, 0, 0, 0, 255, 0, 0}},
      {FRAME_POST, set_cursor_request(-32768, 200, 7), "", {OP_SET_CURSOR, -32768, 200, 7, 0, 0, 0}},
      {FRAME_CALL, get_line_request(32767), std::string(reinterpret_cast<char*>(wanted), 2),
       {OP_GET_LINE, 32767, 0, 0, 0, READ_AHEAD_MAX, 0}},
      {FRAME_POST, get_line_request(-1), "", {OP_GET_LINE, -1, 0, 0, 0, 0, 0}},
      {FRAME_POST, put_line_request(12), put, {OP_PUT_LINE, 12, 0, 0, 0, 0, 9}},
      {FRAME_CALL, menu_request(1), packed, {OP_MENU, 0, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Frame frame;
    std::string err;
    ASSERT_EQ(decode_bytewise(frame_bytes(c.kind, c.regs, c.data), SIDE_EDITOR, &frame, &err),
              DECODE_FRAME);
    Request got;
    ASSERT_TRUE(decode_request(frame, &got, &err)) << c.want.op << ": " << err;
    EXPECT_EQ(got.op, c.want.op);
    EXPECT_EQ(got.is_call, c.kind == FRAME_CALL) << c.want.op;
    EXPECT_EQ(got.regs.bx, c.regs.bx) << c.want.op;
    EXPECT_EQ(got.regs.cx, c.regs.cx) << c.want.op;
    EXPECT_EQ(got.regs.dx, c.regs.dx) << c.want.op;
    EXPECT_EQ(got.line, c.want.line) << c.want.op;
    EXPECT_EQ(got.column, c.want.column) << c.want.op;
    EXPECT_EQ(got.mode, c.want.mode) << c.want.op;
    EXPECT_EQ(got.command, c.want.command) << c.want.op;
    EXPECT_EQ(got.lines_wanted, c.want.lines_wanted) << c.want.op;
    EXPECT_EQ(got.text_length, c.want.text_length) << c.want.op;
    if (got.op == OP_PUT_LINE) {
      EXPECT_STREQ(got.text, "492.13 in");
    }
    if (got.op == OP_MENU) {
      EXPECT_EQ(got.menu.count, 1);
      EXPECT_STREQ(got.menu.items[0], "one");
    }
  }
  // Every command number is a command; no other request word is.
  EXPECT_EQ(request_op(0x0003), OP_COMMAND);
  EXPECT_EQ(request_op(0x0904), OP_UNKNOWN);
}

TEST(LinkProtocol, AnswersRoundTrip) {
  Registers asked = present_request();
  asked.dx = 0x1234;
  Registers answer = presence_answer(asked);
  EXPECT_NE(presence_result(answer), 0);
  EXPECT_EQ(answer.cx, HOST_SIGNATURE);  // the rest comes back as it went
  EXPECT_EQ(answer.dx, 0x1234);

  Registers menu = menu_request(1);
  // Status and item must travel in separate registers and leave AX as it was. Both at 0xFFFF shows
  // that their full 16 bits are kept.
  for (MenuChoice sent : {MenuChoice{0, 3}, MenuChoice{2, 1}, MenuChoice{0xFFFF, 0xFFFF}}) {
    Registers r = menu_answer(menu, sent);
    EXPECT_EQ(r.ax, HOST_CALL_ID);
    EXPECT_EQ(menu_choice(r).status, sent.status);
    EXPECT_EQ(menu_choice(r).item, sent.item);
  }
}

// BX counts as the result only when AX holds the signature; otherwise the result is 0, whatever BX
// says. A signature with BX 0 also gives 0, so a caller cannot tell the two apart from the result.
TEST(LinkProtocol, PresenceResultNeedsTheSignature) {
  struct Case {
    uint16_t ax, bx, result;
  } cases[] = {
      {HOST_SIGNATURE, 0, 0},
      {HOST_SIGNATURE, 7, 7},
      {HOST_CALL_ID, 7, 0},
      {0x554D, 1, 0},  // the signature's bytes swapped
  };
  for (const Case& c : cases) {
    Registers answer;
    answer.ax = c.ax;
    answer.bx = c.bx;
    EXPECT_EQ(presence_result(answer), c.result) << c.ax << " " << c.bx;
  }
}

// Pins the bytes themselves, because a round trip alone would also pass if both directions changed
// together. Two one-byte flags and five 16-bit numbers, low byte first, make 12 bytes: 41 is 29
// 00, -2 is FE FF and 32767 is FF 7F.
TEST(LinkProtocol, StateBlockRoundTripsInItsOneLayout) {
  EditorState state = {1, 1, 41, 100, 0, -2, 32767};
  unsigned char block[EDITOR_STATE_SIZE];
  encode_editor_state(state, block);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), sizeof block),
            std::string("\x01\x01\x29\x00\x64\x00\x00\x00\xFE\xFF\xFF\x7F", 12));
  EditorState back = {};
  decode_editor_state(block, &back);
  EXPECT_EQ(back.block_follows_cursor, 1);
  EXPECT_EQ(back.block_active, 1);
  EXPECT_EQ(back.cursor_line, 41);
  EXPECT_EQ(back.line_count, 100);
  EXPECT_EQ(back.block_start, -2);
  EXPECT_EQ(back.block_end, 32767);
}

// Asks for the block's size first and allocates just that, so pack_menu_request must write exactly
// what menu_request_size counted. The view only points at the caller's texts, which have to live
// until packing is done.
std::vector<unsigned char> pack(int8_t width, const char* title, std::vector<const char*> items) {
  MenuView menu;
  menu.width = width;
  menu.count = static_cast<int8_t>(items.size());
  menu.title = title;
  for (std::size_t i = 0; i < items.size(); ++i) menu.items[i] = items[i];
  std::vector<unsigned char> block(menu_request_size(menu));
  pack_menu_request(menu, block.data());
  return block;
}

TEST(LinkProtocol, MenuRequestItemsFollowTheTitleWithoutGaps) {
  auto block = pack(22, "0123456789", {"abc", "defgh"});
  // Width and count take bytes 0 and 1, and each text brings its zero byte. The title fills 2 to
  // 12, "abc" 13 to 16 and "defgh" 17 to 22, which makes 23 bytes.
  ASSERT_EQ(block.size(), 23u);
  EXPECT_EQ(block[0], 22);
  EXPECT_EQ(block[1], 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[2])), "0123456789");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[13])), "abc");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[17])), "defgh");
  EXPECT_EQ(block[22], 0);

  // What the editor makes of it is what was packed.
  MenuView menu;
  std::string err;
  ASSERT_TRUE(parse_menu_request(block.data(), block.size(), &menu, &err)) << err;
  EXPECT_EQ(menu.width, 22);
  EXPECT_EQ(menu.count, 2);
  EXPECT_STREQ(menu.title, "0123456789");
  EXPECT_STREQ(menu.items[1], "defgh");
}

TEST(LinkProtocol, MenuRequestWithoutItemsEndsAfterTheTitle) {
  auto block = pack(20, MENU_TITLE, {});
  // Two bytes of width and count and the title's zero byte make the 3; the 9 is the length of
  // MENU_TITLE.
  ASSERT_EQ(block.size(), 3u + 9u);
  EXPECT_EQ(block[1], 0);
  EXPECT_EQ(block.back(), 0);

  // What the editor makes of it is what was packed.
  MenuView menu;
  std::string err;
  ASSERT_TRUE(parse_menu_request(block.data(), block.size(), &menu, &err)) << err;
  EXPECT_STREQ(menu.title, MENU_TITLE);
  EXPECT_EQ(menu.width, 20);
}

TEST(LinkProtocol, MenuRequestParsing) {
  std::string packed = std::string("\x14\x02", 2) + "Title" + '\0' + "one" + '\0' + "three" + '\0';
  MenuView menu;
  std::string err;
  ASSERT_TRUE(parse_menu_request(reinterpret_cast<const unsigned char*>(packed.data()),
                                 packed.size(), &menu, &err))
      << err;
  EXPECT_EQ(menu.width, 20);
  EXPECT_EQ(menu.count, 2);
  EXPECT_STREQ(menu.title, "Title");
  EXPECT_STREQ(menu.items[0], "one");
  EXPECT_STREQ(menu.items[1], "three");

  // Each block fails at a different check. The count is read as a signed byte, so 0xFF is reported
  // as -1. The block of 21 items holds only a title and would also end too early, yet the count is
  // what gets reported, so it is checked before the texts are walked.
  struct Bad {
    std::string bytes;
    const char* error;
  } bad[] = {
      {std::string("\x14\x03", 2) + "T" + '\0' + "a" + '\0', "link: pick-list request ends inside a text"},
      {std::string("\x14\x15", 2) + "T" + '\0', "link: pick-list request of 21 items (from 0 to 20)"},
      {std::string("\x14\xFF", 2) + "T" + '\0', "link: pick-list request of -1 items (from 0 to 20)"},
      {std::string("\x14\x00", 2) + "T" + '\0' + "x", "link: pick-list request has 1 bytes after its last item"},
      {std::string("\x14\x00", 2) + std::string(256, 'T') + '\0',
       "link: pick-list text of 256 bytes (at most 255)"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(parse_menu_request(reinterpret_cast<const unsigned char*>(b.bytes.data()),
                                    b.bytes.size(), &menu, &err));
    EXPECT_EQ(err, b.error);
  }
}

TEST(LinkProtocol, LineBatchesRoundTripAndAreChecked) {
  unsigned char data[64];
  LineBatchWriter writer;
  // The number of lines is fixed at the start, because the table of lengths stands before the
  // texts: 2 bytes of count and 3 times 2 of lengths put the first text at byte 8. With 10 bytes
  // of text the batch takes 18. An empty line adds a length of 0 and no text.
  line_batch_start(&writer, data, 3, false);
  line_batch_add(&writer, "1,250", 5);
  line_batch_add(&writer, "", 0);
  line_batch_add(&writer, "\x82\x50 cm", 5);
  ASSERT_EQ(writer.size, line_batch_size(3, 10));
  // The expected literal is split after \x00 because a hex escape takes in every hex digit that
  // follows, and the "1" of "1,250" would become part of it.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), writer.size),
            std::string("\x03\x00\x05\x00\x00\x00\x05\x00" "1,250\x82\x50 cm", 18));

  Frame answer;
  answer.kind = FRAME_ANSWER;
  answer.data = data;
  answer.data_size = writer.size;
  std::string err;
  ASSERT_TRUE(check_answer(answer, REQUEST_GET_LINE, &err)) << err;
  LineBatch batch = line_batch_of(answer);
  ASSERT_EQ(batch.count, 3u);
  EXPECT_FALSE(batch.more);
  EXPECT_EQ(line_length(batch, 0), 5u);
  EXPECT_EQ(line_length(batch, 1), 0u);
  // The texts stand end to end with no separator, so where a line starts follows only from the
  // lengths before it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(batch.texts), 10), "1,250\x82\x50 cm");

  // The cases follow the layout from front to back: count, lengths, sum of lengths, text. 00 80 is
  // the count 0x8000, the top-bit flag with no lines, and is refused like a plain 0. 00 08 is a
  // length of 2048, one above the limit. Lengths 1 and 2 call for 3 bytes of text, so both 4 and 2
  // are refused.
  struct Bad {
    std::string bytes;
    const char* error;
  } bad[] = {
      {std::string("\x01", 1), "link: get-line answer ends inside its line count"},
      {std::string("\x00\x00", 2), "link: get-line answer carries no line"},
      {std::string("\x00\x80", 2), "link: get-line answer carries no line"},
      {std::string("\x02\x00\x01\x00", 4), "link: get-line answer ends inside its line lengths"},
      {std::string("\x01\x00\x00\x08", 4) + std::string(2048, 'x'),
       "link: get-line answer carries a line of 2048 bytes (at most 2047)"},
      {std::string("\x02\x00\x01\x00\x02\x00" "abcd", 10),
       "link: get-line answer's lines take 3 bytes, it carries 4"},
      {std::string("\x02\x00\x01\x00\x02\x00" "ab", 8),
       "link: get-line answer's lines take 3 bytes, it carries 2"},
      {std::string("\x02\x00\x01\x00\x02\x00" "a\0c", 9),
       "link: get-line answer holds a zero byte in a line"},
  };
  for (const Bad& b : bad) {
    answer.data = reinterpret_cast<const unsigned char*>(b.bytes.data());
    answer.data_size = b.bytes.size();
    EXPECT_FALSE(check_answer(answer, REQUEST_GET_LINE, &err)) << b.error;
    EXPECT_EQ(err, b.error);
  }
  // A batch that another follows says so in its count's top bit.
  line_batch_start(&writer, data, 1, true);
  line_batch_add(&writer, "x", 1);
  answer.data = data;
  answer.data_size = writer.size;
  ASSERT_TRUE(check_answer(answer, REQUEST_GET_LINE, &err)) << err;
  EXPECT_EQ(load_u16(data), LINE_BATCH_MORE | 1);
  EXPECT_TRUE(line_batch_of(answer).more);
  EXPECT_EQ(line_batch_of(answer).count, 1u);

  // The same check goes by the request that was asked: a state answer must have exactly the 12
  // bytes of the state block, so one byte less is refused.
  answer.data_size = 11;
  EXPECT_FALSE(check_answer(answer, REQUEST_STATE, &err));
  EXPECT_EQ(err, "link: state answer of 11 bytes, not 12");
}

// Posts written one after another come out of the run as the frames they
// would have been alone, and the run goes through the decoder as one frame.
TEST(LinkProtocol, RunsOfPostsRoundTrip) {
  unsigned char bytes[128];
  // Leaves room for the run's own head, which is written last because it needs the total size of
  // the posts.
  std::size_t size = LINK_FRAME_HEAD_SIZE;
  auto add = [&](const Registers& regs, const std::string& data) {
    put_post(bytes + size, regs, data.data(), data.size());
    size += POST_HEAD_SIZE + data.size();
  };
  add(set_cursor_request(7, 1, 0), "");
  add(get_line_request(7), "");
  add(put_line_request(7), std::string("2.76 in\0", 8));
  add(command_request(10), "");
  put_frame_head(bytes, FRAME_POSTS, Registers{}, size - LINK_FRAME_HEAD_SIZE);
  std::vector<unsigned char> run(bytes, bytes + size);

  Frame frame;
  std::string err;
  ASSERT_EQ(decode_bytewise(run, SIDE_EDITOR, &frame, &err), DECODE_FRAME) << err;
  ASSERT_EQ(frame.kind, FRAME_POSTS);
  const Registers sent[] = {set_cursor_request(7, 1, 0), get_line_request(7), put_line_request(7),
                            command_request(10)};
  // next_post keeps its place in the run here. It starts at 0 and has to be carried unchanged from
  // call to call; the run ends when the place reaches the end of the frame's data.
  std::size_t at = 0;
  Frame post;
  for (const Registers& regs : sent) {
    ASSERT_EQ(next_post(frame, &at, &post, &err), POST_TAKEN) << err;
    EXPECT_EQ(post.kind, FRAME_POST);
    EXPECT_EQ(post.regs.ax, HOST_CALL_ID);
    EXPECT_EQ(post.regs.bx, regs.bx);
    EXPECT_EQ(post.regs.cx, regs.cx);
    EXPECT_EQ(post.regs.dx, regs.dx);
    Request decoded;
    ASSERT_TRUE(decode_request(post, &decoded, &err)) << err;
    if (decoded.op == OP_PUT_LINE) {
      EXPECT_STREQ(decoded.text, "2.76 in");
    }
  }
  EXPECT_EQ(next_post(frame, &at, &post, &err), POST_RUN_END);

  // The program never makes a run bigger than the editor takes.
  std::vector<unsigned char> big(LINK_FRAME_HEAD_SIZE);
  // The payload size also counts the 10 register bytes, so POSTS_DATA_MAX + 1 bytes of data are
  // reported as 65529, one above the limit. The vector is then cut to the 8 header bytes, which
  // must be enough for the decoder to refuse the run.
  put_frame_head(big.data(), FRAME_POSTS, Registers{}, POSTS_DATA_MAX + 1);
  big.resize(LINK_HEADER_SIZE);
  EXPECT_EQ(decode_bytewise(big, SIDE_EDITOR, &frame, &err), DECODE_ERROR);
  EXPECT_EQ(err, "link: posts frame of 65529 payload bytes (from 10 to 65528)");
}

}  // namespace
