// The host's side of a whole pass over a 32767-line text, without the
// processes: the frames a pass sends (runs of cursor, get-line and put-line
// posts, a get-line call per batch of read-ahead lines) decoded and served
// from memory, answers built and dropped, the text written out.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "muro-host/link/request_server.h"
#include "muro-host/text/text_output.h"

namespace {

// The largest value an int16_t holds, so the line numbers cast to that type in pass_frames keep
// their value.
constexpr int LINES = 32767;
constexpr uint16_t BATCH = READ_AHEAD_MAX;

// A pass asks for no pick-list.
struct NoAnswer : PickListAnswerer {
  MenuOutcome answer(const MenuView&, const HostSession&) const override { return {}; }
};

std::string sample_text() {
  std::string text;
  for (int i = 1; i <= LINES; ++i) text += (i % 5 == 0) ? "== \x95\x94\x8D\xDE ==\n" : "  1,250.5 cm\n";
  return text;
}

// The frames as the program sends them: posts gathered in runs of at most
// POSTS_DATA_MAX bytes, a run closed before each call.
struct PassFrames {
  std::vector<unsigned char> bytes;
  // Offset in `bytes` of the open run's head, or SIZE_MAX while no run is open. An offset stays
  // valid when the vector grows and moves.
  std::size_t run_start = SIZE_MAX;

  // Fills in the head that post() left room for, since the run's data size is known only now. With
  // no run open it does nothing, so call() need not check.
  void close_run() {
    if (run_start == SIZE_MAX) return;
    put_frame_head(bytes.data() + run_start, FRAME_POSTS, Registers{},
                   bytes.size() - run_start - LINK_FRAME_HEAD_SIZE);
    run_start = SIZE_MAX;
  }
  void post(const Registers& regs, const void* data, std::size_t size) {
    // Counts the run's data without its frame head; a post that brings it to exactly
    // POSTS_DATA_MAX still fits.
    if (run_start != SIZE_MAX &&
        bytes.size() - run_start - LINK_FRAME_HEAD_SIZE + POST_HEAD_SIZE + size > POSTS_DATA_MAX)
      close_run();
    if (run_start == SIZE_MAX) {
      run_start = bytes.size();
      bytes.resize(bytes.size() + LINK_FRAME_HEAD_SIZE);
    }
    std::size_t at = bytes.size();
    bytes.resize(at + POST_HEAD_SIZE + size);
    put_post(bytes.data() + at, regs, data, size);
  }
  void call(const Registers& regs, const void* data, std::size_t size) {
    // The posts gathered so far must come before the call in the stream, as the host serves frames
    // in order.
    close_run();
    std::size_t at = bytes.size();
    bytes.resize(at + LINK_FRAME_HEAD_SIZE + size);
    encode_frame(bytes.data() + at, LINK_FRAME_HEAD_SIZE + size, FRAME_CALL, regs, data, size);
  }
};

std::vector<unsigned char> pass_frames() {
  PassFrames out;
  const char printed[] = "492.32 in";
  unsigned char wanted[GET_LINE_DATA_SIZE];
  put_lines_wanted(wanted, BATCH);
  for (int line = 1; line <= LINES; ++line) {
    auto l = static_cast<int16_t>(line);
    out.post(set_cursor_request(l, 1, 0), nullptr, 0);
    if ((line - 1) % BATCH == 0) out.call(get_line_request(l), wanted, sizeof wanted);
    else out.post(get_line_request(l), nullptr, 0);
    // The size takes in the closing zero byte, which a put-line request must have: 10 bytes here.
    if (line % 5 != 0) out.post(put_line_request(l), printed, sizeof printed);
  }
  out.close_run();
  return out.bytes;
}

void BM_ServeWholePass(benchmark::State& state) {
  const std::string bytes = sample_text();
  const std::vector<unsigned char> frames = pass_frames();
  auto decoder = std::make_unique<FrameDecoder>();
  auto answers = std::make_unique<AnswerBuffer>();
  auto trace = std::make_unique<Trace>();
  NoAnswer answerer;
  HostText text;
  std::string err;
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : state) {
    state.PauseTiming();
    // The pass before rewrote lines, so each one starts from a fresh text, loaded off the clock.
    text_from_bytes(&text, bytes, "bench", &err);
    HostSession session;
    session_init(&session, &text, EditorView{}, &answerer, trace.get(), -1);
    decoder_init(decoder.get(), SIDE_EDITOR);
    state.ResumeTiming();
    std::size_t fed = 0;
    while (fed < frames.size()) {
      std::size_t room = 0;
      unsigned char* space = decoder_space(decoder.get(), &room);
      // A chunk may end inside a frame; the decoder keeps that part until the next chunk completes
      // it.
      std::size_t n = std::min(room, frames.size() - fed);
      std::memcpy(space, frames.data() + fed, n);
      decoder_commit(decoder.get(), n);
      fed += n;
      Frame frame;
      while (decoder_next(decoder.get(), &frame, &err) == DECODE_FRAME) {
        answer_room(answers.get());
        if (frame.kind == FRAME_POSTS) serve_posts(&session, frame, answers.get(), &err);
        else serve_request(&session, frame, answers.get(), &err);
        // Owed batches are made one by one, each dropped before the next, so the buffer's room is
        // reused as on a live link.
        while (lines_owed(session)) {
          answers_drop(answers.get());
          answer_room(answers.get());
          append_owed_lines(&session, answers.get());
        }
        answers_drop(answers.get());
      }
    }
    benchmark::DoNotOptimize(write_text(null_fd, text));
  }
  close(null_fd);
  state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(BM_ServeWholePass)->Unit(benchmark::kMillisecond);

}  // namespace
