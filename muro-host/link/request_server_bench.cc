// The host's side of a whole pass over a 32767-line text, without the
// processes: the frames a pass sends (cursor and get-line posts, a get-line
// call per batch of read-ahead lines, put-line posts for the numeric lines)
// decoded and served from memory, answers built and dropped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "muro-host/link/request_server.h"

namespace {

constexpr int LINES = 32767;
constexpr uint16_t BATCH = READ_AHEAD_MAX;

std::string sample_text() {
  std::string text;
  for (int i = 1; i <= LINES; ++i) text += (i % 5 == 0) ? "== \x95\x94\x8D\xDE ==\n" : "  1,250.5 cm\n";
  return text;
}

void append_frame(std::vector<unsigned char>* out, FrameKind kind, uint16_t bx, uint16_t cx,
                  uint16_t dx, const void* data, std::size_t size) {
  unsigned char frame[LINK_HEADER_SIZE + LINK_REGISTERS_SIZE + REQUEST_DATA_MAX];
  Registers regs = {HOST_CALL_ID, bx, cx, dx, 0};
  std::size_t n = encode_frame(frame, sizeof frame, kind, regs, data, size);
  out->insert(out->end(), frame, frame + n);
}

std::vector<unsigned char> pass_frames() {
  std::vector<unsigned char> out;
  const char printed[] = "492.32 in";
  unsigned char wanted[2];
  store_u16(wanted, BATCH);
  for (int line = 1; line <= LINES; ++line) {
    auto l = static_cast<uint16_t>(line);
    append_frame(&out, FRAME_POST, REQUEST_SET_CURSOR, 0x0001, l, nullptr, 0);
    if ((line - 1) % BATCH == 0) append_frame(&out, FRAME_CALL, REQUEST_GET_LINE, l, 0, wanted, 2);
    else append_frame(&out, FRAME_POST, REQUEST_GET_LINE, l, 0, nullptr, 0);
    if (line % 5 != 0) append_frame(&out, FRAME_POST, REQUEST_PUT_LINE, l, 0, printed, sizeof printed);
  }
  return out;
}

void BM_ServeWholePass(benchmark::State& state) {
  const std::string bytes = sample_text();
  const std::vector<unsigned char> frames = pass_frames();
  auto decoder = std::make_unique<FrameDecoder>();
  auto answers = std::make_unique<AnswerBuffer>();
  auto trace = std::make_unique<Trace>();
  MenuAnswerer answerer;
  HostText text;
  std::string err;
  for (auto _ : state) {
    state.PauseTiming();
    text_from_bytes(&text, bytes, "bench", &err);
    HostSession session;
    session_init(&session, &text, EditorView{}, &answerer, trace.get(), -1);
    decoder_init(decoder.get(), SIDE_EDITOR);
    state.ResumeTiming();
    std::size_t fed = 0;
    while (fed < frames.size()) {
      std::size_t room = 0;
      unsigned char* space = decoder_space(decoder.get(), &room);
      std::size_t n = std::min(room, frames.size() - fed);
      std::memcpy(space, frames.data() + fed, n);
      decoder_commit(decoder.get(), n);
      fed += n;
      Frame frame;
      while (decoder_next(decoder.get(), &frame, &err) == DECODE_FRAME) {
        answer_room(answers.get());
        serve_request(&session, frame, answers.get(), &err);
        answers->start = answers->end;
      }
    }
    benchmark::DoNotOptimize(text_bytes(text));
  }
  state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(BM_ServeWholePass)->Unit(benchmark::kMillisecond);

}  // namespace
