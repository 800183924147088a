/*
 * Cuts a stream of bytes into message bodies. feed appends to a buffer, and next takes at most one
 * frame or one refusal off its front, so a caller repeats next until it gives FRAME_NONE. Each
 * refusal removes at least one byte or starts a skip, which keeps that loop from standing still.
 * After a refusal the next call looks again at whatever is left. The string views in next point
 * into the buffer and must not be used once it is erased.
 */
#include "muro-host/lsp/frame_reader.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view HEADER_END = "\r\n\r\n";
constexpr std::string_view LENGTH_FIELD = "content-length:";

// Only `text` is lowered, so `field` must be given in lower case.
bool starts_with_field(std::string_view text, std::string_view field) {
  if (text.size() < field.size()) return false;
  for (std::size_t i = 0; i < field.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != field[i]) return false;
  return true;
}

// A header line "Name: value", the name a token.
bool is_header_line(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  return std::all_of(line.begin(), line.begin() + static_cast<long>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

// The value of a Content-Length line: decimal digits between spaces.
bool parse_length(std::string_view line, std::size_t* length) {
  std::string_view value = line.substr(LENGTH_FIELD.size());
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  // Twelve digits at most keep the sum below far from overflowing a 64-bit size, and a larger
  // length than LSP_BODY_MAX can still be read and refused by its number.
  if (value.empty() || value.size() > 12) return false;
  std::size_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  *length = n;
  return true;
}

Frame refused(std::string problem) { return Frame{FRAME_REFUSED, "", std::move(problem)}; }

}  // namespace

std::size_t find_content_length(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at)
    if (starts_with_field(bytes.substr(at), LENGTH_FIELD)) return at;
  return std::string_view::npos;
}

void FrameReader::feed(std::string_view bytes) {
  // The rest of an oversized body is dropped here and never reaches the buffer; bytes after it in
  // the same piece are kept.
  if (skip_ > 0) {
    std::size_t dropped = std::min(skip_, bytes.size());
    skip_ -= dropped;
    bytes.remove_prefix(dropped);
  }
  buffer_.append(bytes);
}

void FrameReader::give_back(std::string_view bytes) { buffer_.insert(0, bytes); }

Frame FrameReader::next() {
  std::size_t end = buffer_.find(HEADER_END);
  if (end == std::string::npos) {
    if (buffer_.size() <= LSP_HEADER_MAX) return Frame{};
    // Keep a header that has begun after the bytes dropped, or the start
    // of one on the last line, still coming.
    std::size_t keep = find_content_length(std::string_view(buffer_).substr(1));
    // The search above starts at the second byte, so a header found there still leaves something
    // to drop. Failing that, a last line of up to 14 bytes is kept, as it may be the beginning of
    // the 15-byte field name.
    std::size_t last_line = buffer_.rfind('\n');
    std::size_t dropped = keep != std::string::npos ? keep + 1
                          : last_line != std::string::npos && buffer_.size() - last_line <= LENGTH_FIELD.size()
                              ? last_line + 1
                              : buffer_.size();
    buffer_.erase(0, dropped);
    return refused("dropped " + std::to_string(dropped) + " bytes that hold no message header");
  }
  std::string_view header = std::string_view(buffer_).substr(0, end);
  // Not always at a line's start: after the rest of a body shorter than
  // its Content-Length said.
  std::size_t length_at = find_content_length(header);
  if (length_at == std::string::npos) {
    // Only the header goes. Its body, of unknown length, stays and is refused as stray bytes
    // before the next header.
    buffer_.erase(0, end + HEADER_END.size());
    return refused("a message header without Content-Length; dropped it");
  }
  // Bytes before the header that are no header lines: the rest of a body
  // longer than its Content-Length said.
  std::string_view before = header.substr(0, length_at);
  bool clean = true;
  for (std::size_t at = 0; at < before.size();) {
    std::size_t eol = before.find("\r\n", at);
    // "Content-Type: x" passes. "ab}" fails, whether a line break follows it or the length field
    // comes directly after.
    if (eol == std::string_view::npos || !is_header_line(before.substr(at, eol - at))) {
      clean = false;
      break;
    }
    at = eol + 2;
  }
  if (!clean) {
    // The header itself stays at the front of the buffer, and the next call reads it as a good
    // one.
    buffer_.erase(0, length_at);
    return refused("dropped " + std::to_string(length_at) + " bytes before a message header");
  }
  std::size_t line_end = header.find("\r\n", length_at);
  std::string_view line = header.substr(length_at, line_end == std::string_view::npos ? std::string_view::npos
                                                                                      : line_end - length_at);
  std::size_t length = 0;
  if (!parse_length(line, &length)) {
    buffer_.erase(0, end + HEADER_END.size());
    return refused("a Content-Length that is not a number of bytes; dropped the header");
  }
  std::size_t body_at = end + HEADER_END.size();
  if (length > LSP_BODY_MAX) {
    // Bytes of the body already held are erased now, and the remainder is left to feed. If the
    // buffer holds more than the body, `here` stops at its end and the next message survives.
    std::size_t here = std::min(buffer_.size() - body_at, length);
    skip_ = length - here;
    buffer_.erase(0, body_at + here);
    return refused("a body of " + std::to_string(length) + " bytes, past the limit of " +
                   std::to_string(LSP_BODY_MAX >> 20) + " MiB; skipped it");
  }
  // Nothing is erased, so the header is read again on the next call with more bytes.
  if (buffer_.size() - body_at < length) return Frame{};
  Frame frame{FRAME_MESSAGE, buffer_.substr(body_at, length), ""};
  buffer_.erase(0, body_at + length);
  return frame;
}

std::string frame_message(std::string_view body) {
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  framed.append(body);
  return framed;
}
