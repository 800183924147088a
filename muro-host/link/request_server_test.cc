#include "muro-host/link/request_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "muro-host/menu/menu_answer.h"

namespace {

struct Answer {
  Registers regs;
  std::string data;                // of its first frame
  std::vector<std::string> lines;  // a get-line answer's, from all its batches
  std::vector<std::size_t> batch_sizes;
};

std::vector<std::string> records(const std::string& data);

// A host over a text, fed frames as the program would send them.
struct Host {
  explicit Host(const std::string& bytes, EditorView view = {}, MenuAnswerer menu = {})
      : answerer(menu) {
    std::string err;
    EXPECT_TRUE(text_from_bytes(&text, bytes, "t", &err)) << err;
    session_init(&session, &text, view, &answerer, &trace, -1);
  }

  // Serves one request and returns the answers it produced (none for a post).
  std::vector<Answer> serve(FrameKind kind, uint16_t bx, uint16_t cx = 0, uint16_t dx = 0,
                            const std::string& data = "") {
    serve_only(kind, bx, cx, dx, data);
    while (lines_owed(session)) append_owed_lines(&session, answers.get());
    return take_answers(bx);
  }

  // Serves one request, making no more of a get-line answer than the server
  // does by itself.
  void serve_only(FrameKind kind, uint16_t bx, uint16_t cx = 0, uint16_t dx = 0,
                  const std::string& data = "") {
    Frame frame;
    frame.kind = kind;
    frame.regs = {HOST_CALL_ID, bx, cx, dx, 0x5A5A};
    frame.data = reinterpret_cast<const unsigned char*>(data.data());
    frame.data_size = data.size();
    std::string err;
    ok = serve_request(&session, frame, answers.get(), &err);
    error = err;
  }

  // The answers the buffer holds, as answers to request `bx`.
  std::vector<Answer> take_answers(uint16_t bx) {
    std::string err;
    FrameDecoder* decoder = new FrameDecoder;
    decoder_init(decoder, SIDE_PROGRAM);
    std::vector<Answer> out;
    Frame got;
    bool more = false;  // the last frame was a batch that another follows
    for (;;) {
      if (decoder_next(decoder, &got, &err) != DECODE_FRAME) {
        // The bytes as the link writes them, buffer and texts in order.
        iovec piece;
        if (answer_iovecs(answers.get(), &piece, 1) == 0) break;
        answers_sent(answers.get(), decoder_feed(decoder, piece.iov_base, piece.iov_len));
        continue;
      }
      EXPECT_TRUE(check_answer(got, bx, &err)) << err;
      std::string data(reinterpret_cast<const char*>(got.data), got.data_size);
      if (!more) out.push_back({got.regs, data, {}, {}});
      if (bx == REQUEST_GET_LINE) {
        auto lines = records(data);
        out.back().lines.insert(out.back().lines.end(), lines.begin(), lines.end());
        out.back().batch_sizes.push_back(data.size());
        more = line_batch_of(got).more;
      }
    }
    EXPECT_FALSE(more) << "a batch said another follows, and none did";
    delete decoder;
    return out;
  }

  std::vector<Answer> get_lines(int16_t line, uint16_t wanted) {
    std::string data(2, '\0');
    store_u16(reinterpret_cast<unsigned char*>(data.data()), wanted);
    return serve(FRAME_CALL, REQUEST_GET_LINE, static_cast<uint16_t>(line), 0, data);
  }

  MenuAnswerer answerer;
  HostText text;
  Trace trace;
  HostSession session;
  std::unique_ptr<AnswerBuffer> answers = std::make_unique<AnswerBuffer>();
  bool ok = false;
  std::string error;
};

// The lines of a get-line answer's data.
std::vector<std::string> records(const std::string& data) {
  Frame answer;
  answer.data = reinterpret_cast<const unsigned char*>(data.data());
  answer.data_size = data.size();
  LineBatch batch = line_batch_of(answer);
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t i = 0; i < batch.count; ++i) {
    std::size_t length = line_length(batch, i);
    lines.emplace_back(reinterpret_cast<const char*>(batch.texts) + at, length);
    at += length;
  }
  return lines;
}

std::string menu_request(int count) {
  std::string data;
  data += static_cast<char>(20);
  data += static_cast<char>(count);
  data += std::string("\x8A\xB7\x8E\x5A\xCA\xDF\xC0\xB0\xDD", 9) + '\0';
  for (int i = 0; i < count; ++i) data += "rule " + std::to_string(i + 1) + '\0';
  return data;
}

TEST(RequestServer, PresenceBringsTheSignatureBack) {
  Host host("1\n");
  auto answers = host.serve(FRAME_CALL, REQUEST_PRESENT, HOST_SIGNATURE, 0x1234);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].regs.ax, HOST_SIGNATURE);
  EXPECT_EQ(answers[0].regs.bx, 1);
  EXPECT_EQ(answers[0].regs.cx, HOST_SIGNATURE);
  EXPECT_EQ(answers[0].regs.dx, 0x1234);
  EXPECT_EQ(answers[0].regs.es, 0x5A5A);
}

TEST(RequestServer, StateBlockFollowsTheViewAndTheLiveCursor) {
  EditorView view;
  view.cursor_line = 3;
  view.block = true;
  view.block_first = 10;
  view.block_last = 5;
  view.block_follows_cursor = true;
  Host host(std::string(12, '\n'), view);
  auto answers = host.serve(FRAME_CALL, REQUEST_STATE, 0, STATE_REQUEST_WORD);
  ASSERT_EQ(answers.size(), 1u);
  const auto* b = reinterpret_cast<const unsigned char*>(answers[0].data.data());
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(load_u16(b + 2), 2);   // cursor_line from 0
  EXPECT_EQ(load_u16(b + 4), 12);  // line_count
  EXPECT_EQ(load_u16(b + 6), 0);
  EXPECT_EQ(load_u16(b + 8), 9);
  EXPECT_EQ(load_u16(b + 10), 4);

  EXPECT_TRUE(host.serve(FRAME_POST, REQUEST_SET_CURSOR, 0x0001, 7).empty());
  answers = host.serve(FRAME_CALL, REQUEST_STATE, 0, STATE_REQUEST_WORD);
  b = reinterpret_cast<const unsigned char*>(answers[0].data.data());
  EXPECT_EQ(load_u16(b + 2), 6);

  Host plain("a\nb\n");
  answers = plain.serve(FRAME_CALL, REQUEST_STATE, 0, STATE_REQUEST_WORD);
  EXPECT_EQ(answers[0].data, std::string("\0\0\0\0\2\0\0\0\0\0\0\0", 12));
}

TEST(RequestServer, GetLineAnswersAsManyLinesAsAskedAndExist) {
  Host host("one\ntwo\r\n\nfour\nfive");
  struct Case {
    int16_t line;
    uint16_t wanted;
    std::vector<std::string> lines;
  } cases[] = {
      {2, 3, {"two", "", "four"}},
      {4, 100, {"four", "five"}},
      {5, 1, {"five"}},
      {1, 1, {"one"}},
      {0, 5, {""}},   // outside the text: one empty record
      {6, 5, {""}},
      {-3, 5, {""}},
  };
  for (const Case& c : cases) {
    auto answers = host.get_lines(c.line, c.wanted);
    ASSERT_EQ(answers.size(), 1u) << c.line;
    EXPECT_EQ(answers[0].regs.cx, static_cast<uint16_t>(c.line));
    EXPECT_EQ(answers[0].regs.bx, REQUEST_GET_LINE);
    EXPECT_EQ(answers[0].lines, c.lines) << "line " << c.line;
  }
  // A get-line post only records the line: no answer, nothing changes.
  EXPECT_TRUE(host.serve(FRAME_POST, REQUEST_GET_LINE, 3).empty());
  EXPECT_TRUE(host.ok);
}

// The lines the pass visited: each line of the text asked for, by a call or
// by a post for a line read ahead, counted once; lines outside the text and
// the lines an answer carried ahead unasked do not count.
TEST(RequestServer, LinesVisitedAreTheDistinctLinesAskedFor) {
  Host host("1\n2\n3\n4\n5\n");
  EXPECT_EQ(host.session.outcome.lines_visited, 0);
  host.get_lines(2, 4);  // carries 2 to 5
  host.serve(FRAME_POST, REQUEST_GET_LINE, 3);
  host.serve(FRAME_POST, REQUEST_GET_LINE, 3);
  host.get_lines(2, 1);
  host.get_lines(0, 1);
  host.get_lines(6, 1);
  host.serve(FRAME_POST, REQUEST_GET_LINE, static_cast<uint16_t>(-1));
  EXPECT_EQ(host.session.outcome.lines_visited, 2);
  host.serve(FRAME_POST, REQUEST_GET_LINE, 5);
  EXPECT_EQ(host.session.outcome.lines_visited, 3);
}

// A long answer comes in batches: a small first one, then full frames, the
// lines in order, until the text or the answer's budget ends.
TEST(RequestServer, GetLineAnswersInBatchesUpToItsBudget) {
  std::string longest(LINE_TEXT_MAX, '7');
  std::string bytes;
  std::size_t lines = LINE_ANSWER_MAX / LINE_TEXT_MAX + 10;  // more than the budget takes
  for (std::size_t i = 0; i < lines; ++i) bytes += std::to_string(i) + longest.substr(8) + "\n";
  Host host(bytes);
  auto answers = host.get_lines(1, static_cast<uint16_t>(lines));
  ASSERT_EQ(answers.size(), 1u);
  const Answer& a = answers[0];
  ASSERT_GT(a.batch_sizes.size(), 2u);
  EXPECT_LT(a.batch_sizes[0], ANSWER_DATA_MAX / 4);
  std::size_t total = 0;
  for (std::size_t size : a.batch_sizes) {
    EXPECT_LE(size, ANSWER_DATA_MAX);
    total += size;
  }
  EXPECT_LE(total, LINE_ANSWER_MAX);
  EXPECT_GT(total + line_batch_size(1, LINE_TEXT_MAX), LINE_ANSWER_MAX);  // one more would not fit
  ASSERT_LT(a.lines.size(), lines);
  for (std::size_t i = 0; i < a.lines.size(); ++i)
    ASSERT_EQ(a.lines[i], std::to_string(i) + longest.substr(8)) << i;

  // The rest of a short text comes whole, in one batch.
  Host small("1\n2\n3\n");
  auto rest = small.get_lines(2, 100);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].batch_sizes.size(), 1u);
  EXPECT_EQ(rest[0].lines, (std::vector<std::string>{"2", "3"}));
}

// The batches of an answer are made as the program takes them; a line among
// them rewritten first, and any call, make the rest at once, so the answer
// still shows the text as the call found it.
TEST(RequestServer, LinesOwedShowTheTextAsTheCallFoundIt) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += std::string(1000, static_cast<char>('a' + i % 26)) + "\n";
  for (bool by_call : {false, true}) {
    Host host(bytes);
    std::string wanted(2, '\0');
    store_u16(reinterpret_cast<unsigned char*>(wanted.data()), 300);
    host.serve_only(FRAME_CALL, REQUEST_GET_LINE, 1, 0, wanted);
    ASSERT_TRUE(lines_owed(host.session));
    host.serve_only(FRAME_POST, REQUEST_PUT_LINE, 250, 0, std::string("new\0", 4));
    std::string one(2, '\0');
    one[0] = 1;
    if (by_call) host.serve_only(FRAME_CALL, REQUEST_GET_LINE, 250, 0, one);
    EXPECT_FALSE(lines_owed(host.session));
    auto answers = host.take_answers(REQUEST_GET_LINE);
    ASSERT_EQ(answers.size(), by_call ? 2u : 1u);
    if (by_call) {
      EXPECT_EQ(answers[1].lines, std::vector<std::string>{"new"});
    }
    ASSERT_EQ(answers[0].lines.size(), 300u);
    EXPECT_EQ(answers[0].lines[249], std::string(1000, static_cast<char>('a' + 249 % 26)));
    EXPECT_EQ(line_text(host.text, host.text.lines[249])[0], 'n');
  }
  // A put line before the lines owed leaves them to be made later.
  Host host(bytes);
  std::string wanted(2, '\0');
  store_u16(reinterpret_cast<unsigned char*>(wanted.data()), 300);
  host.serve_only(FRAME_CALL, REQUEST_GET_LINE, 100, 0, wanted);
  host.serve_only(FRAME_POST, REQUEST_PUT_LINE, 50, 0, std::string("new\0", 4));
  EXPECT_TRUE(lines_owed(host.session));
}

// Long lines go out from the text as read; a long line rewritten before the
// call lives in the edit store, which may move before the answer is sent:
// its text is copied into the answer, and the answer stays as the call
// found the line however the store moves afterwards.
TEST(RequestServer, ALongLineRewrittenBeforeTheCallIsAnsweredAsItWas) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += std::string(1500, static_cast<char>('a' + i)) + "\n";
  Host host(bytes);
  const std::string rewritten = std::string(2000, 'x') + '\0';
  host.serve_only(FRAME_POST, REQUEST_PUT_LINE, 2, 0, rewritten);
  std::string wanted(2, '\0');
  store_u16(reinterpret_cast<unsigned char*>(wanted.data()), 4);
  host.serve_only(FRAME_CALL, REQUEST_GET_LINE, 1, 0, wanted);
  // The store grows past its room and is rebuilt, line 2 rewritten each time.
  for (int round = 0; round < 200; ++round)
    host.serve_only(FRAME_POST, REQUEST_PUT_LINE, 2, 0,
                    std::string(2000, static_cast<char>('A' + round % 26)) + '\0');
  auto answers = host.take_answers(REQUEST_GET_LINE);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].lines,
            (std::vector<std::string>{std::string(1500, 'a'), rewritten.substr(0, 2000),
                                      std::string(1500, 'c'), std::string(1500, 'd')}));
}

// More long lines waiting to go out than the answers keep places for (an
// answer's batches made at once by the next call, behind its first batch
// still unsent): those past them are copied, and both answers come whole.
TEST(RequestServer, LongLinesPastThePiecesKeptAreCopied) {
  const std::size_t lines = LINE_ANSWER_MAX / ANSWER_GATHER_MIN + 100;
  std::string bytes;
  for (std::size_t i = 0; i < lines; ++i) {
    std::string number = std::to_string(i);
    bytes += number + std::string(ANSWER_GATHER_MIN - number.size(), '.') + "\n";
  }
  Host host(bytes);
  std::string wanted(2, '\0');
  store_u16(reinterpret_cast<unsigned char*>(wanted.data()), static_cast<uint16_t>(lines));
  host.serve_only(FRAME_CALL, REQUEST_GET_LINE, 1, 0, wanted);
  host.serve_only(FRAME_CALL, REQUEST_GET_LINE, 1, 0, wanted);
  ASSERT_EQ(host.answers->end_piece, ANSWER_PIECES_MAX);  // else nothing was copied
  while (lines_owed(host.session)) append_owed_lines(&host.session, host.answers.get());
  auto answers = host.take_answers(REQUEST_GET_LINE);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].lines.size(), answers[1].lines.size());
  for (const Answer& a : answers) {
    ASSERT_GT(a.lines.size(), 2000u);
    for (std::size_t i = 0; i < a.lines.size(); ++i)
      ASSERT_EQ(a.lines[i].substr(0, a.lines[i].find('.')), std::to_string(i)) << i;
  }
}

TEST(RequestServer, PutLineRewritesLinesInsideTheTextOnly) {
  Host host("12\r\n3\n");
  EXPECT_TRUE(host.serve(FRAME_POST, REQUEST_PUT_LINE, 1, 0, std::string("24.000000\0", 10)).empty());
  EXPECT_TRUE(host.serve(FRAME_POST, REQUEST_PUT_LINE, 3, 0, std::string("x\0", 2)).empty());
  EXPECT_TRUE(host.serve(FRAME_POST, REQUEST_PUT_LINE, 0, 0, std::string("x\0", 2)).empty());
  // As a call it gets an empty answer with its registers.
  auto answers = host.serve(FRAME_CALL, REQUEST_PUT_LINE, 2, 0, std::string("\0", 1));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].regs.cx, 2);
  EXPECT_EQ(text_bytes(host.text), "24.000000\r\n\n");
  EXPECT_EQ(host.get_lines(1, 2)[0].lines, (std::vector<std::string>{"24.000000", ""}));
}

TEST(RequestServer, PickListAnswers) {
  struct Case {
    AnswerKind kind;
    int pick;
    uint16_t status, item;
    int count;
    uint16_t want_bx, want_cx;
    PickListEnd end;
  } cases[] = {
      {ANSWER_ITEM, 2, 0, 0, 3, 2, 0, PICK_LIST_ANSWERED},
      {ANSWER_ITEM, 3, 0, 0, 3, 3, 0, PICK_LIST_ANSWERED},
      {ANSWER_ITEM, 4, 0, 0, 3, 0, 1, PICK_LIST_BEYOND_ITEMS},  // no choice, and the run fails
      {ANSWER_ITEM, 1, 0, 0, 0, 0, 1, PICK_LIST_BEYOND_ITEMS},
      {ANSWER_SCRIPTED, 0, 2, 3, 3, 3, 2, PICK_LIST_ANSWERED},
      {ANSWER_SCRIPTED, 0, 0xFFFF, 9, 3, 9, 0xFFFF, PICK_LIST_ANSWERED},
      {ANSWER_NOBODY, 0, 0, 0, 3, 0, 1, PICK_LIST_UNSEEN},  // no terminal: left without a choice
  };
  for (const Case& c : cases) {
    MenuAnswerer answerer;
    answerer.kind = c.kind;
    answerer.item = c.pick;
    answerer.scripted = {c.status, c.item};
    Host host("1\n", {}, answerer);
    EXPECT_EQ(host.session.outcome.pick_list.end, PICK_LIST_NOT_SHOWN);
    auto answers = host.serve(FRAME_CALL, REQUEST_MENU, 0x0001, 0, menu_request(c.count));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].regs.bx, c.want_bx) << c.pick;
    EXPECT_EQ(answers[0].regs.cx, c.want_cx) << c.pick;
    EXPECT_EQ(answers[0].regs.ax, HOST_CALL_ID);
    const MenuOutcome& outcome = host.session.outcome.pick_list;
    EXPECT_EQ(outcome.end, c.end) << c.pick;
    EXPECT_EQ(outcome.items, c.count) << c.pick;
    std::vector<std::string> items;
    for (int i = 1; i <= c.count; ++i) items.push_back("rule " + std::to_string(i));
    EXPECT_EQ(host.session.outcome.pick_list_items, items) << c.pick;
  }

  // A pick-list that failed stays the outcome when another follows.
  MenuAnswerer beyond;
  beyond.kind = ANSWER_ITEM;
  beyond.item = 2;
  Host host("1\n", {}, beyond);
  host.serve(FRAME_CALL, REQUEST_MENU, 0x0001, 0, menu_request(1));
  host.serve(FRAME_CALL, REQUEST_MENU, 0x0001, 0, menu_request(3));
  EXPECT_EQ(host.session.outcome.pick_list.end, PICK_LIST_BEYOND_ITEMS);
  EXPECT_EQ(host.session.outcome.pick_list.items, 1);
  EXPECT_EQ(host.session.outcome.pick_list_items, std::vector<std::string>{"rule 1"});
}

// A pick-list that promises a state call next (MENU_STATE_NEXT) gets that
// call's answer right after its own when the answer chooses an entry, and
// the call itself, when it comes, gets none. Without the promise, without
// a choice, or with another request first, the call is answered as it
// comes.
TEST(RequestServer, AStatePromisedAfterAPickListIsAnsweredAlongWithIt) {
  struct Case {
    const char* name;
    bool promise;
    uint16_t status, item;
    bool post_between;  // a cursor post before the state call (the promise broken)
    bool along;         // the state's answer follows the pick-list's
    bool call_answered;
  } cases[] = {
      {"an item chosen", true, 0, 2, false, true, false},
      {"status 2", true, 2, 3, false, true, false},
      {"no choice", true, 1, 2, false, false, true},
      {"an item beyond the list", true, 0, 4, false, false, true},
      {"no promise", false, 0, 2, false, false, true},
      {"a post before the call", true, 0, 2, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuAnswerer answerer;
    answerer.kind = ANSWER_SCRIPTED;
    answerer.scripted = {c.status, c.item};
    Host host("1\n2\n", {}, answerer);
    uint16_t cx = c.promise ? (0x0001 | MENU_STATE_NEXT) : 0x0001;
    host.serve_only(FRAME_CALL, REQUEST_MENU, cx, 0, menu_request(3));
    ASSERT_TRUE(host.ok) << host.error;
    // The frames held: the pick-list's answer, then the state's if sent ahead.
    FrameDecoder* decoder = new FrameDecoder;
    decoder_init(decoder, SIDE_PROGRAM);
    decoder_feed(decoder, host.answers->bytes, host.answers->end);
    host.answers->start = host.answers->end;
    std::vector<Frame> frames;
    std::string err;
    for (Frame got; decoder_next(decoder, &got, &err) == DECODE_FRAME;) frames.push_back(got);
    ASSERT_EQ(frames.size(), c.along ? 2u : 1u);
    EXPECT_EQ(frames[0].regs.bx, c.item);
    if (c.along) {
      const Registers want = state_request();
      EXPECT_EQ(frames[1].regs.bx, want.bx);
      EXPECT_EQ(frames[1].regs.cx, want.cx);
      EXPECT_EQ(frames[1].regs.dx, want.dx);
      EXPECT_EQ(frames[1].regs.es, want.es);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(frames[1].data), frames[1].data_size),
                std::string("\0\0\0\0\2\0\0\0\0\0\0\0", 12));
    }
    delete decoder;
    if (c.post_between) {
      EXPECT_TRUE(host.serve(FRAME_POST, REQUEST_SET_CURSOR, 0x0001, 1).empty());
    }
    EXPECT_EQ(host.serve(FRAME_CALL, REQUEST_STATE, 0, STATE_REQUEST_WORD).size(), c.call_answered ? 1u : 0u);
    EXPECT_EQ(host.serve(FRAME_CALL, REQUEST_STATE, 0, STATE_REQUEST_WORD).size(), 1u);
  }
}

TEST(RequestServer, CommandsAreAnsweredOnlyAsCalls) {
  Host host("1\n");
  EXPECT_TRUE(host.serve(FRAME_POST, 10 * 256 + GROUP_COMMAND).empty());
  auto answers = host.serve(FRAME_CALL, 9 * 256 + GROUP_COMMAND);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].regs.bx, 9 * 256 + GROUP_COMMAND);
  EXPECT_EQ(text_bytes(host.text), "1\n");
}

TEST(RequestServer, MalformedRequestsAreRefusedWithTheReason) {
  Host host("1\n");
  auto answers = host.serve(FRAME_POST, REQUEST_STATE);
  EXPECT_FALSE(host.ok);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(host.error.rfind("link: ", 0), 0u) << host.error;
  host.serve(FRAME_POST, REQUEST_PUT_LINE, 1, 0, "no zero byte");
  EXPECT_FALSE(host.ok);
  EXPECT_EQ(text_bytes(host.text), "1\n");
}

}  // namespace

namespace {

std::string post_bytes(uint16_t bx, uint16_t cx, uint16_t dx, const std::string& data) {
  std::string out(POST_HEAD_SIZE + data.size(), '\0');
  Registers regs = {HOST_CALL_ID, bx, cx, dx, 0};
  put_post(reinterpret_cast<unsigned char*>(out.data()), regs, data.data(), data.size());
  return out;
}

bool serve_run(Host* host, const std::string& run_data) {
  Frame run;
  run.kind = FRAME_POSTS;
  run.data = reinterpret_cast<const unsigned char*>(run_data.data());
  run.data_size = run_data.size();
  std::string err;
  host->ok = serve_posts(&host->session, run, host->answers.get(), &err);
  host->error = err;
  return host->ok;
}

// A run is served post by post, in order, and answers nothing; a post that
// is malformed or cut ends it there, with the posts before it done.
TEST(RequestServer, ARunOfPostsIsServedInOrder) {
  Host host("1\n2\n3\n");
  std::string run = post_bytes(REQUEST_SET_CURSOR, 0x0001, 2, "") +
                    post_bytes(REQUEST_PUT_LINE, 2, 0, std::string("two\0", 4)) +
                    post_bytes(REQUEST_PUT_LINE, 2, 0, std::string("2b\0", 3)) +
                    post_bytes(10 * 256 + GROUP_COMMAND, 0, 0, "");
  ASSERT_TRUE(serve_run(&host, run)) << host.error;
  EXPECT_EQ(text_bytes(host.text), "1\n2b\n3\n");
  EXPECT_EQ(host.session.cursor_line, 2);
  EXPECT_EQ(host.answers->end, host.answers->start);

  struct Case {
    std::string tail;
    const char* error;
  } cases[] = {
      {post_bytes(REQUEST_STATE, 0, 0, ""), "link: request 0x0201 must wait for its answer"},
      {post_bytes(REQUEST_PUT_LINE, 3, 0, std::string("x\0", 2)).substr(0, 5),
       "link: run of posts ends inside a post's words"},
      {post_bytes(REQUEST_PUT_LINE, 3, 0, std::string("x\0", 2)).substr(0, 9),
       "link: run of posts ends inside a post's data"},
      {post_bytes(REQUEST_PUT_LINE, 3, 0, std::string(REQUEST_DATA_MAX + 1, 'x')),
       "link: post of 5379 data bytes (at most 5378)"},
  };
  for (const Case& c : cases) {
    Host cut("1\n2\n3\n");
    EXPECT_FALSE(serve_run(&cut, post_bytes(REQUEST_PUT_LINE, 1, 0, std::string("one\0", 4)) + c.tail));
    EXPECT_EQ(cut.error, c.error);
    EXPECT_EQ(text_bytes(cut.text), "one\n2\n3\n");
  }
}

}  // namespace
