/*
 * Decodes and encodes the frames of the editor link, and checks the data of answers and pick-list
 * requests. Received bytes go into one buffer through decoder_space and decoder_commit, and
 * decoder_next hands whole frames out of it without copying their data, so a frame must be used
 * before more room is asked for. In the other direction, encode_frame and finish_frame put a
 * header and registers in front of data that is within its kind's limit. Each refusal ends in
 * fail, which words it as one "link: " line; the describe functions do so for the header's inline
 * decoders.
 */
#include "host/link_protocol.h"

#include <cstring>

namespace {

// Kinds other than answers and runs get the request limit, 2 + 256 * 21 = 5378 bytes. That
// includes unknown kinds, so decoder_next tests the kind before it relies on this limit.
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

// Returns false so that a check can set the message and refuse in one statement; `err` must point
// to a string.
bool fail(std::string* err, std::string message) {
  *err = "link: " + message;
  return false;
}

std::string hex16(uint16_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s = "0x";
  // Four digits, the highest first: 0x0A3F gives 0, A, 3, F at shifts 12, 8, 4, 0.
  for (int shift = 12; shift >= 0; shift -= 4) s += digits[(v >> shift) & 0xF];
  return s;
}

// Length of a zero-terminated text within [p, end), or -1 when no zero byte
// comes before `end`.
long text_length(const unsigned char* p, const unsigned char* end) {
  const void* zero = std::memchr(p, 0, static_cast<std::size_t>(end - p));
  return zero ? static_cast<const unsigned char*>(zero) - p : -1;
}

// The order of the tests matters: each one proves that the bytes read by the next are there, first
// the count, then the lengths, then the texts.
bool check_line_batch(const Frame& frame, std::string* err) {
  std::size_t size = frame.data_size;
  if (size < LINE_BATCH_HEAD_SIZE) return fail(err, "get-line answer ends inside its line count");
  // This reads only the count word. The lengths and texts it points to may not be read until the
  // size tests below have passed.
  LineBatch batch = line_batch_of(frame);
  // The count's 15 bits hold READ_AHEAD_MAX at most.
  static_assert(READ_AHEAD_MAX == static_cast<uint16_t>(~LINE_BATCH_MORE));
  if (batch.count == 0) return fail(err, "get-line answer carries no line");
  // Three lines, for example, need 2 + 2 * 3 = 8 bytes before their first text.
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
  // The sum must match exactly, so neither missing nor left-over bytes pass: 18 bytes with three
  // lines leave 10 for texts, which lengths 4, 0 and 6 fill.
  if (texts != carried)
    return fail(err, "get-line answer's lines take " + std::to_string(texts) + " bytes, it carries " +
                         std::to_string(carried));
  // One search covers all lines because their texts lie end to end and were just shown to fill
  // `carried` bytes.
  if (std::memchr(batch.texts, 0, carried)) return fail(err, "get-line answer holds a zero byte in a line");
  return true;
}

}  // namespace

// Has to run before the first bytes are taken in: a default decoder has capacity 0 and so no room.
// The buffer is not cleared, since only the bytes from `start` to `filled` count.
void decoder_init(FrameDecoder* decoder, LinkSide side) {
  decoder->side = side;
  decoder->start = 0;
  decoder->filled = 0;
  // Twice the side's largest frame: a tail shorter than one frame, once moved to the front, then
  // leaves room for a whole one.
  decoder->capacity = side == SIDE_EDITOR ? EDITOR_DECODER_WINDOW : sizeof decoder->buffer;
}

unsigned char* decoder_space(FrameDecoder* decoder, std::size_t* room) {
  // With every frame taken out, the next bytes go to the front: nothing to
  // move. Otherwise the undecoded tail, always shorter than one largest
  // frame, moves to the front once the room after it is less than one, or
  // at once when it is short: a few bytes copied keep the frames in the
  // buffer's first pages, which stay touched.
  std::size_t largest = decoder->side == SIDE_EDITOR ? EDITOR_FRAME_MAX : LINK_FRAME_MAX;
  std::size_t pending = decoder->filled - decoder->start;
  if (pending == 0) {
    decoder->start = decoder->filled = 0;
  } else if (decoder->start > 0 &&
             (decoder->capacity - decoder->filled < largest || pending <= DECODER_SHORT_TAIL)) {
    // The tail may overlap its new place, hence memmove. With capacity 131072, start 60000 and
    // filled 100000, the room of 31072 is under one frame of 65536; moving the 40000 pending bytes
    // makes it 91072.
    std::memmove(decoder->buffer, decoder->buffer + decoder->start, pending);
    decoder->start = 0;
    decoder->filled = pending;
  }
  *room = decoder->capacity - decoder->filled;
  return decoder->buffer + decoder->filled;
}

// `count` must be within the room that decoder_space last reported; it is added as given.
void decoder_commit(FrameDecoder* decoder, std::size_t count) { decoder->filled += count; }

// The result is at least 1, even when a whole frame is already held, so a reader that uses it as
// its read size does not ask for zero bytes.
std::size_t decoder_frame_rest(const FrameDecoder* decoder) {
  std::size_t held = decoder_pending(decoder);
  if (held < LINK_HEADER_SIZE)
    return (decoder->side == SIDE_EDITOR ? EDITOR_FRAME_MAX : LINK_FRAME_MAX) - held;
  FrameHead head;
  load_layout(decoder->buffer + decoder->start, &head, FRAME_HEAD_LAYOUT);
  // With 30 bytes held and a payload of 100, the frame is 108 bytes and 78 are still to come.
  std::size_t frame = LINK_HEADER_SIZE + static_cast<std::size_t>(head.payload);
  // A header too large for the side is refused by decoder_next: any room does.
  return frame > held ? frame - held : 1;
}

// Even a count of 0 goes through decoder_space, which may move the tail, so the data of frames
// taken out earlier must not be used after this call.
std::size_t decoder_feed(FrameDecoder* decoder, const void* bytes, std::size_t count) {
  std::size_t room = 0;
  unsigned char* where = decoder_space(decoder, &room);
  std::size_t taken = count < room ? count : room;
  if (taken) std::memcpy(where, bytes, taken);
  decoder_commit(decoder, taken);
  return taken;
}

namespace {

// A kind byte outside FrameKind is refused on both sides.
bool kind_expected(LinkSide side, FrameKind kind) {
  return side == SIDE_EDITOR ? (kind == FRAME_CALL || kind == FRAME_POST || kind == FRAME_POSTS)
                             : kind == FRAME_ANSWER;
}

// Why a header was refused, worked out only once it was.
[[gnu::cold, gnu::noinline]] DecodeResult refuse_header(LinkSide side, const FrameHead& head,
                                                        std::string* err) {
  FrameKind kind = static_cast<FrameKind>(head.kind);
  // These tests repeat those of decoder_next, and the last branch takes the payload length to be
  // at fault. A new header test there needs its own branch here, or it is reported as a bad
  // length.
  if (head.magic != LINK_MAGIC) {
    fail(err, "frame does not start with the link's magic byte (got " + hex16(head.magic) + ")");
  } else if (head.version != LINK_VERSION) {
    fail(err, "frame of protocol version " + std::to_string(head.version) +
                  ", this end speaks version " + std::to_string(LINK_VERSION));
  } else if (!kind_expected(side, kind)) {
    fail(err, "unexpected frame kind " + std::to_string(head.kind) + " from the " +
                  (side == SIDE_EDITOR ? "program" : "editor"));
  } else if (head.zero != 0) {
    fail(err, "frame header byte 3 is " + std::to_string(head.zero) + ", not 0");
  } else {
    std::size_t limit = LINK_REGISTERS_SIZE + data_limit(kind);
    fail(err, std::string(kind_name(kind)) + " frame of " + std::to_string(head.payload) +
                  " payload bytes (from " + std::to_string(LINK_REGISTERS_SIZE) + " to " +
                  std::to_string(limit) + ")");
  }
  return DECODE_ERROR;
}

}  // namespace

// Until a whole frame is held, neither the decoder nor `frame` changes. After an error `start`
// stays where it was, so another call meets the same header again.
DecodeResult decoder_next(FrameDecoder* decoder, Frame* frame, std::string* err) {
  const unsigned char* p = decoder->buffer + decoder->start;
  std::size_t held = decoder->filled - decoder->start;
  if (held < LINK_HEADER_SIZE) return DECODE_NEED_MORE;

  // One test passes a good header; the fault of a bad one is found apart.
  FrameHead head;
  load_layout(p, &head, FRAME_HEAD_LAYOUT);
  FrameKind kind = static_cast<FrameKind>(head.kind);
  // The header is judged before its payload has arrived, so an oversized length is refused at once
  // instead of being waited for in a buffer it may not fit. The lower bound also keeps the
  // data_size subtraction below from wrapping.
  if (head.magic != LINK_MAGIC || head.version != LINK_VERSION || head.zero != 0 ||
      !kind_expected(decoder->side, kind) || head.payload < LINK_REGISTERS_SIZE ||
      head.payload > LINK_REGISTERS_SIZE + data_limit(kind))
    return refuse_header(decoder->side, head, err);
  // A frame with 2 data bytes has payload 12 and is complete at 20 bytes.
  if (held < LINK_HEADER_SIZE + head.payload) return DECODE_NEED_MORE;

  frame->kind = kind;
  load_layout(p + LINK_HEADER_SIZE, &frame->regs, REGISTERS_LAYOUT);
  frame->data = p + LINK_FRAME_HEAD_SIZE;
  frame->data_size = head.payload - LINK_REGISTERS_SIZE;
  // The frame's bytes stay in place behind `start` until decoder_space reuses them.
  decoder->start += LINK_HEADER_SIZE + head.payload;
  return DECODE_FRAME;
}

// Repeats the tests of next_post in the same order to find which one failed, so the two must
// change together. `at` may not lie past the run's end.
void describe_post_fault(const Frame& run, std::size_t at, std::string* err) {
  std::size_t left = run.data_size - at;
  PostHead head;
  // The head is loaded only when all its bytes are there; the branches that read it are reached
  // only in that case.
  if (left >= POST_HEAD_SIZE) load_layout(run.data + at, &head, POST_HEAD_LAYOUT);
  if (left < POST_HEAD_SIZE) fail(err, "run of posts ends inside a post's words");
  else if (head.size > REQUEST_DATA_MAX)
    fail(err, "post of " + std::to_string(head.size) + " data bytes (at most " +
                  std::to_string(REQUEST_DATA_MAX) + ")");
  else fail(err, "run of posts ends inside a post's data");
}

std::size_t encode_frame(unsigned char* out, std::size_t capacity, FrameKind kind,
                         const Registers& regs, const void* data, std::size_t size) {
  std::size_t total = LINK_FRAME_HEAD_SIZE + size;
  // Nothing is written when the frame is refused. A `size` large enough to wrap `total` is caught
  // by the limit test.
  if (size > data_limit(kind) || total > capacity) return 0;
  put_frame_head(out, kind, regs, size);
  if (size) std::memcpy(out + LINK_FRAME_HEAD_SIZE, data, size);
  return total;
}

// There is no capacity to test against here: the caller must have given `out` room for the head as
// well as the data.
std::size_t finish_frame(unsigned char* out, FrameKind kind, const Registers& regs,
                         std::size_t size) {
  if (size > data_limit(kind)) return 0;
  put_frame_head(out, kind, regs, size);
  return LINK_FRAME_HEAD_SIZE + size;
}

void describe_request_fault(const Frame& frame, RequestFault fault, std::string* err) {
  const Registers& r = frame.regs;
  std::size_t n = frame.data_size;
  RequestOp op = request_op(r.bx);
  // OP_UNKNOWN has no row in REQUEST_LAYOUTS and must not index it. The presence and state rows
  // have no name, so `name` is null for them too. The cases below that use `name` directly come
  // from get-line and put-line requests, which have one; another row with such data needs a name
  // as well.
  const char* name = op == OP_UNKNOWN ? nullptr : REQUEST_LAYOUTS[op].name;
  // A request is named by its layout, or else by its request word.
  std::string request = name ? std::string(name) + " request" : "request " + hex16(r.bx);
  std::string why;
  switch (fault) {
    case FAULT_AX: why = "request with AX " + hex16(r.ax) + ", not " + hex16(HOST_CALL_ID); break;
    case FAULT_UNKNOWN_BX: why = "unknown request BX " + hex16(r.bx); break;
    case FAULT_MUST_WAIT: why = request + " must wait for its answer"; break;
    case FAULT_CARRIES_DATA: why = request + " carries data"; break;
    case FAULT_LINES_WANTED_SIZE:
      why = std::string(name) + " " + kind_name(frame.kind) + " carries " + std::to_string(n) +
            " data bytes";
      break;
    // Raised only after the data size was found right, so the count can be read from the data.
    case FAULT_LINES_WANTED:
      why = std::string(name) + " call asks for " + std::to_string(lines_wanted_of(frame.data)) +
            " lines (from 1 to " + std::to_string(READ_AHEAD_MAX) + ")";
      break;
    case FAULT_TEXT_SIZE:
      why = std::string(name) + " text of " + std::to_string(n) + " bytes (from 1 to " +
            std::to_string(LINE_BUFFER_SIZE) + " with its zero byte)";
      break;
    case FAULT_TEXT:
      // The first zero byte must be the last byte. For "ab" and its zero, n is 3 and the length 2,
      // so a line break is the fault; with a zero after the "a" the length is 1, and with no zero
      // it is -1.
      why = std::string(name) + (text_length(frame.data, frame.data + n) != static_cast<long>(n) - 1
                                     ? " text is not one zero-terminated text"
                                     : " text holds a line break (CR or LF)");
      break;
  }
  fail(err, why);
}

// Takes the BX of the request as sent, because an answer can bring a result back in its own BX.
bool check_answer(const Frame& frame, uint16_t request_bx, std::string* err) {
  std::size_t n = frame.data_size;
  RequestOp op = request_op(request_bx);
  // An unknown request word is held to the rule for answers without data.
  switch (op == OP_UNKNOWN ? ANSWER_NO_DATA : REQUEST_LAYOUTS[op].answer) {
    case ANSWER_STATE_BLOCK:
      if (n != EDITOR_STATE_SIZE)
        return fail(err, "state answer of " + std::to_string(n) + " bytes, not " +
                             std::to_string(EDITOR_STATE_SIZE));
      return true;
    case ANSWER_LINE_BATCHES:
      return check_line_batch(frame, err);
    case ANSWER_NO_DATA:
      break;
  }
  if (n != 0) return fail(err, "answer to request " + hex16(request_bx) + " carries data");
  return true;
}

// Must count just what pack_menu_request writes: title "Go" with items "A" and "BC" takes 2 + 3 +
// 2 + 3 = 10 bytes.
std::size_t menu_request_size(const MenuView& menu) {
  std::size_t size = MENU_HEAD_SIZE + std::strlen(menu.title) + 1;
  for (int i = 0; i < menu.count; ++i) size += std::strlen(menu.items[i]) + 1;
  return size;
}

// `block` needs menu_request_size bytes. The limits on texts and items are not tested here;
// parse_menu_request refuses what exceeds them.
void pack_menu_request(const MenuView& menu, unsigned char* block) {
  store_layout(block, menu, MENU_HEAD_LAYOUT);
  unsigned char* p = block + MENU_HEAD_SIZE;
  auto put = [&p](const char* text) {
    std::size_t n = std::strlen(text) + 1;
    std::memcpy(p, text, n);
    p += n;
  };
  put(menu.title);
  for (int i = 0; i < menu.count; ++i) put(menu.items[i]);
}

// On failure `menu` may already be partly filled, so its contents count only when this returns
// true.
bool parse_menu_request(const unsigned char* data, std::size_t size, MenuView* menu,
                        std::string* err) {
  constexpr std::size_t least = MENU_HEAD_SIZE + 1;  // the head and an empty title
  if (size < least)
    return fail(err, "pick-list request of " + std::to_string(size) + " bytes (at least " +
                         std::to_string(least) + ")");
  if (size > MENU_REQUEST_MAX)
    return fail(err, "pick-list request of " + std::to_string(size) + " bytes (at most " +
                         std::to_string(MENU_REQUEST_MAX) + ")");
  load_layout(data, menu, MENU_HEAD_LAYOUT);
  // The count is a signed byte, so 200 on the wire reads as -56 and is refused. The upper bound
  // keeps the loop below inside `items`.
  if (menu->count < 0 || static_cast<std::size_t>(menu->count) > MENU_ITEMS_MAX)
    return fail(err, "pick-list request of " + std::to_string(menu->count) + " items (from 0 to " +
                         std::to_string(MENU_ITEMS_MAX) + ")");
  const unsigned char* p = data + MENU_HEAD_SIZE;
  const unsigned char* end = data + size;
  // Round -1 reads the title, which is packed like an item, so one loop checks every text the same
  // way.
  for (int i = -1; i < menu->count; ++i) {
    long length = text_length(p, end);
    if (length < 0) return fail(err, "pick-list request ends inside a text");
    if (static_cast<std::size_t>(length) > MENU_TEXT_MAX)
      return fail(err, "pick-list text of " + std::to_string(length) + " bytes (at most " +
                           std::to_string(MENU_TEXT_MAX) + ")");
    const char* text = reinterpret_cast<const char*>(p);
    if (i < 0) menu->title = text;
    else menu->items[i] = text;
    // Steps over the zero byte too. If that reaches `end` with items still due, the next
    // text_length finds nothing and the request is refused.
    p += length + 1;
  }
  if (p != end)
    return fail(err, "pick-list request has " + std::to_string(end - p) + " bytes after its last item");
  return true;
}
