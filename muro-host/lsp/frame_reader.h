// The framing of the language server protocol: each message a header
// ("Content-Length: N", other fields ignored), a blank line, then N bytes
// of body. The reader takes bytes as they come and gives whole frames; a
// frame it cannot take (a header without its length, a body past
// LSP_BODY_MAX, bytes that are no header) is refused with a reason, and
// reading goes on at the next header it finds, so one bad frame costs
// only itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The largest body taken; a longer one is skipped unread.
constexpr std::size_t LSP_BODY_MAX = std::size_t{64} << 20;
// The longest header; past it without a blank line, the bytes are dropped.
constexpr std::size_t LSP_HEADER_MAX = 8192;

enum FrameKind {
  FRAME_NONE,     // no whole frame yet: more bytes are needed
  FRAME_MESSAGE,  // `body` is a message's body
  FRAME_REFUSED,  // `problem` says what was dropped and why
};

struct Frame {
  FrameKind kind = FRAME_NONE;
  std::string body;
  std::string problem;
};

class FrameReader {
 public:
  void feed(std::string_view bytes);
  // The next frame of what was fed.
  Frame next();
  // Puts `bytes` back in front of what is still to read: a body that did
  // not parse may hold the header of the next message, when the length it
  // was given was too long.
  void give_back(std::string_view bytes);
  // Bytes are held that make no whole frame.
  bool holds_partial() const { return !buffer_.empty() || skip_ > 0; }

 private:
  std::string buffer_;
  std::size_t skip_ = 0;  // bytes of a refused body still to drop as they come
};

// Where a header "Content-Length:" begins in `bytes`, in any case of
// letters; npos when none does.
std::size_t find_content_length(std::string_view bytes);

// `body` framed for the wire.
std::string frame_message(std::string_view body);
