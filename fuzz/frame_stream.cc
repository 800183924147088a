#include "frame_stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t SEED_BYTES = 8;
constexpr std::uint8_t REPEAT_MARK = 0xFF;
constexpr std::size_t LARGE_CHUNK_MAX = 65536;
// The largest frame a side reads. Its decoder moves its tail to the front
// once it has taken in one; the largest chunk more is sure to get there.
std::size_t largest_frame(LinkSide side) {
  return side == SIDE_EDITOR ? EDITOR_FRAME_MAX : LINK_FRAME_MAX;
}
std::size_t repeated_stream_size(LinkSide side) { return largest_frame(side) + LARGE_CHUNK_MAX; }

// The decoders hold two largest frames each: too big for the stack.
FrameDecoder chunked;
FrameDecoder whole;

std::uint64_t next_random(std::uint64_t* state) {  // splitmix64
  std::uint64_t z = (*state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// Mostly small chunks, where frames split at every place; now and then a
// large one, where many frames arrive at once.
std::size_t chunk_size(std::uint64_t* state) {
  std::uint64_t r = next_random(state);
  return r % 8 == 0 ? 1 + (r >> 8) % LARGE_CHUNK_MAX : 1 + (r >> 8) % 64;
}

// What came out of one decoding. Every frame is checked against the stream
// bytes where it starts, so two decodings that give as many frames and end
// alike gave the same frames.
struct Transcript {
  std::size_t frames = 0;
  std::string end;
};

// The frame must be the bytes at *offset of the stream.
void check_round_trip(const Frame& f, const std::vector<unsigned char>& stream, std::size_t* offset) {
  static unsigned char again[LINK_FRAME_MAX];
  std::size_t n = encode_frame(again, sizeof again, f.kind, f.regs, f.data, f.data_size);
  if (n == 0) stream_fail("a decoded frame cannot be encoded again");
  if (stream.size() - *offset < n || std::memcmp(again, stream.data() + *offset, n) != 0)
    stream_fail("a decoded frame differs from the bytes it came from, at offset " +
                std::to_string(*offset));
  *offset += n;
}

// What the side's checks are run on: the frames that start within the
// first copy of a repeated stream (the later ones are the same bytes again).
struct FrameChecks {
  void (*check)(const Frame&);
  std::size_t period;
};

// Takes out every whole frame; returns false at an error.
bool drain(FrameDecoder* d, Transcript* t, const std::vector<unsigned char>& stream,
           std::size_t* offset, const FrameChecks& checks) {
  for (;;) {
    Frame f;
    std::string err;
    DecodeResult r = decoder_next(d, &f, &err);
    if (r == DECODE_NEED_MORE) return true;
    if (r == DECODE_ERROR) {
      check_link_message(err, "decoder_next");
      t->end = "error " + err;
      return false;
    }
    if (f.data_size > LINK_FRAME_MAX - LINK_HEADER_SIZE - LINK_REGISTERS_SIZE)
      stream_fail("frame data beyond the largest frame");
    ++t->frames;
    bool in_first_copy = *offset < checks.period;
    check_round_trip(f, stream, offset);
    if (checks.check && in_first_copy) checks.check(f);
  }
}

void finish(FrameDecoder* d, Transcript* t, std::size_t offset, std::size_t stream_size) {
  if (decoder_pending(d) != stream_size - offset)
    stream_fail("the decoder holds " + std::to_string(decoder_pending(d)) + " bytes, " +
                std::to_string(stream_size - offset) + " were left after the last frame");
  t->end = "pending " + std::to_string(decoder_pending(d));
}

Transcript decode_in_chunks(LinkSide side, const std::vector<unsigned char>& stream,
                            std::uint64_t seed, const FrameChecks& checks) {
  Transcript t;
  decoder_init(&chunked, side);
  std::size_t at = 0, offset = 0;
  while (at < stream.size()) {
    std::size_t room = 0;
    unsigned char* where = decoder_space(&chunked, &room);
    if (room < largest_frame(side)) stream_fail("less room than one largest frame after draining");
    std::size_t n = chunk_size(&seed);
    if (n > room) n = room;
    if (n > stream.size() - at) n = stream.size() - at;
    std::memcpy(where, stream.data() + at, n);
    decoder_commit(&chunked, n);
    at += n;
    if (!drain(&chunked, &t, stream, &offset, checks)) return t;
  }
  finish(&chunked, &t, offset, stream.size());
  return t;
}

Transcript decode_whole(LinkSide side, const std::vector<unsigned char>& stream) {
  Transcript t;
  decoder_init(&whole, side);
  std::size_t at = 0, offset = 0;
  do {
    std::size_t taken = decoder_feed(&whole, stream.data() + at, stream.size() - at);
    if (taken == 0 && at < stream.size()) stream_fail("decoder_feed took nothing after draining");
    at += taken;
    if (!drain(&whole, &t, stream, &offset, FrameChecks{nullptr, 0})) return t;
  } while (at < stream.size());
  finish(&whole, &t, offset, stream.size());
  return t;
}

}  // namespace

void stream_fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

void check_link_message(const std::string& err, const char* from) {
  if (err.rfind("link: ", 0) != 0 || err.size() <= 6 || err.find('\n') != std::string::npos)
    stream_fail(std::string(from) + " gave the message \"" + err + "\"");
}

void decode_fuzz_input(LinkSide side, const std::uint8_t* data, std::size_t size,
                       void (*check)(const Frame&)) {
  // An empty stream decodes to nothing; it is not worth a call.
  if (size <= 1 + SEED_BYTES) return;
  std::uint64_t seed;
  std::memcpy(&seed, data + 1, sizeof seed);
  const std::uint8_t* bytes = data + 1 + SEED_BYTES;
  std::size_t count = size - 1 - SEED_BYTES;
  std::size_t repeats = data[0] == REPEAT_MARK ? 1 + repeated_stream_size(side) / count : 1;
  std::vector<unsigned char> stream;
  stream.reserve(count * repeats);
  for (std::size_t i = 0; i < repeats; ++i) stream.insert(stream.end(), bytes, bytes + count);

  Transcript a = decode_in_chunks(side, stream, seed, FrameChecks{check, count});
  Transcript b = decode_whole(side, stream);
  if (a.frames != b.frames || a.end != b.end)
    stream_fail("chunked and whole decoding differ: " + std::to_string(a.frames) + " frames, \"" +
                a.end + "\" against " + std::to_string(b.frames) + ", \"" + b.end + "\"");
}
