// The framing taken apart: whole frames out of bytes however they come,
// and each bad frame refused alone, the message after it still read.
#include "muro-host/lsp/frame_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What came out, one entry a frame: "M:body" or "R:problem".
std::vector<std::string> frames_of(FrameReader* reader) {
  std::vector<std::string> out;
  // Stops at the first FRAME_NONE; refusals do not end the loop, since good frames may follow
  // them.
  for (Frame frame = reader->next(); frame.kind != FRAME_NONE; frame = reader->next())
    out.push_back(frame.kind == FRAME_MESSAGE ? "M:" + frame.body : "R:" + frame.problem);
  return out;
}

std::string framed(const std::string& body) { return frame_message(body); }

TEST(FrameReader, TakesWholeFramesAndRefusesBadOnesAlone) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> frames;  // a refusal matched by its first words
  } cases[] = {
      {"one message", framed("{}"), {"M:{}"}},
      {"two in one piece", framed("[1]") + framed("[2]"), {"M:[1]", "M:[2]"}},
      {"other header fields, the length in any case",
       "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\ncontent-LENGTH:  2 \r\n\r\n{}", {"M:{}"}},
      {"an empty body", framed(""), {"M:"}},
      {"no length", "Content-Type: x\r\n\r\n" + framed("{}"), {"R:a message header without", "M:{}"}},
      {"a length that is no number", "Content-Length: 2x\r\n\r\n{}" + framed("[3]"),
       {"R:a Content-Length that is not", "R:dropped 2 bytes before", "M:[3]"}},
      {"bytes before a header: a body longer than its length", "ab}\r\n" + framed("{}"),
       {"R:dropped 5 bytes before", "M:{}"}},
      {"the rest of a body shorter than its length, right before a header", "ab}" + framed("{}"),
       {"R:dropped 3 bytes before", "M:{}"}},
      {"a half message stays until the rest comes", "Content-Length: 10\r\n\r\n{\"a\"", {}},
  };
  // A fresh reader for each case, so leftovers such as the half message cannot reach the next one.
  // In the case of "2x", the header is refused first, then its orphaned "{}" as 2 stray bytes, and
  // only then is [3] read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameReader reader;
    reader.feed(c.bytes);
    std::vector<std::string> got = frames_of(&reader);
    // Fatal, because the loop below indexes the expected list by the count of frames received.
    ASSERT_EQ(got.size(), c.frames.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].substr(0, c.frames[i].size()), c.frames[i]);
  }
}

// The frames are drained after each byte, so both messages are cut at every possible place, within
// the header, the blank line and the body.
TEST(FrameReader, AFrameFedByteByByteIsTheSame) {
  std::string bytes = framed("{\"id\":1}") + framed("{\"id\":2}");
  FrameReader reader;
  std::vector<std::string> got;
  for (char c : bytes) {
    reader.feed(std::string(1, c));
    for (const std::string& f : frames_of(&reader)) got.push_back(f);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"M:{\"id\":1}", "M:{\"id\":2}"}));
  // Nothing is left over: both frames were removed from the buffer whole.
  EXPECT_FALSE(reader.holds_partial());
}

TEST(FrameReader, ABodyPastTheLimitIsSkippedAsItComesAndTheNextMessageRead) {
  FrameReader reader;
  // One byte past the limit, the smallest length that is refused.
  std::size_t length = LSP_BODY_MAX + 1;
  // The header comes alone, so the refusal is given before any of the body has arrived.
  reader.feed("Content-Length: " + std::to_string(length) + "\r\n\r\n");
  std::vector<std::string> got = frames_of(&reader);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].substr(0, 12), "R:a body of ");
  // The body comes in pieces, none of it kept, then the next message.
  std::string piece(1 << 20, 'x');
  // This makes 64 pieces of 1 MiB and a last one of a single byte. Without the cut to what
  // remains, the extra x's would count as stray bytes before the next message.
  for (std::size_t sent = 0; sent < length; sent += piece.size()) {
    reader.feed(std::string_view(piece).substr(0, std::min(piece.size(), length - sent)));
    EXPECT_TRUE(frames_of(&reader).empty());
  }
  reader.feed(framed("{}"));
  EXPECT_EQ(frames_of(&reader), std::vector<std::string>{"M:{}"});
}

TEST(FrameReader, HeaderWithoutItsEndIsDroppedPastTheHeaderLimit) {
  FrameReader reader;
  // No line break and no field name, so none of it can be the start of a header and all 8202 bytes
  // are dropped.
  reader.feed(std::string(LSP_HEADER_MAX + 10, 'z'));
  std::vector<std::string> got = frames_of(&reader);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].substr(0, 10), "R:dropped ");
  reader.feed(framed("{}"));
  // Only the last frame is looked at here, which has to be the message.
  EXPECT_EQ(frames_of(&reader).back(), "M:{}");
}

TEST(FrameReader, FindsAContentLengthInAnyCase) {
  EXPECT_EQ(find_content_length("Content-Length: 3"), 0u);
  // The five bytes of {"a"} come first: the field is found in the middle of a line too.
  EXPECT_EQ(find_content_length("{\"a\"}CONTENT-length: 3"), 5u);
  EXPECT_EQ(find_content_length("Content-Type: x\r\n"), std::string::npos);
}

}  // namespace
