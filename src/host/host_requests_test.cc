// The registers and buffers each editor operation hands to host_call,
// checked against a recording host_call in place of the socket layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host_call.h"
#include "host/host_calls.h"

namespace {

struct Recorded {
  Registers regs;
  std::string sent;
  std::size_t receive_capacity;
  AnswerUse use;
};

// A test sets next_answer and next_answer_data, calls the operation, then reads `requests`, which
// keeps the order of the calls.
std::vector<Recorded> requests;
Registers next_answer;
std::string next_answer_data;

}  // namespace

// Takes the place of the link's host_call, so the editor operations run unchanged up to this
// point. The answer is in place on return whatever `use` says, even for a call whose answer is
// read later.
Registers host_call(const Registers& request, const FarBuffer* far, AnswerUse use) {
  Recorded r{request, "", 0, use};
  if (far) {
    // Copied before the answer is written: both directions share far->data, so the sent bytes
    // would be lost afterwards.
    r.sent.assign(reinterpret_cast<const char*>(far->data), far->send_size);
    r.receive_capacity = far->receive_capacity;
    std::memcpy(far->data, next_answer_data.data(), next_answer_data.size());
  }
  requests.push_back(r);
  return next_answer;
}

// The recording host_call has written each answer already.
void host_take_later_answer() {}

namespace {

class HostRequests : public testing::Test {
 protected:
  // The globals outlive a test, so what one test recorded or set must not reach the next.
  void SetUp() override {
    requests.clear();
    next_answer = Registers{};
    next_answer_data.clear();
  }
  // The reference points into `requests`, so it holds only until the next clear or recorded call.
  const Recorded& only_request() {
    EXPECT_EQ(requests.size(), 1u);
    return requests.back();
  }
};

TEST_F(HostRequests, PresenceCarriesTheSignatureInCX) {
  next_answer.ax = HOST_SIGNATURE;
  next_answer.bx = 7;
  EXPECT_EQ(host_present(), 7);
  const Recorded& r = only_request();
  EXPECT_EQ(r.regs.ax, HOST_CALL_ID);
  EXPECT_EQ(r.regs.bx, 0);
  EXPECT_EQ(r.regs.cx, HOST_SIGNATURE);
  EXPECT_EQ(r.use, ANSWER_READ);
}

// Asked for at once or in two steps, the same request reads the same block.
TEST_F(HostRequests, StateCarriesItsWordAndReadsTheBlock) {
  struct Way {
    const char* name;
    const EditorState* (*ask)();
    AnswerUse use;
  } ways[] = {
      {"host_state", host_state, ANSWER_READ},
      {"host_ask_state, host_asked_state", [] { host_ask_state(); return host_asked_state(); }, ANSWER_READ_LATER},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    requests.clear();
    next_answer_data = std::string("\x01\x01\x29\x00\x64\x00\x00\x00\x04\x00\x09\x00", 12);
    const EditorState* state = way.ask();
    const Recorded& r = only_request();
    EXPECT_EQ(r.regs.bx, 0x0201);
    EXPECT_EQ(r.regs.dx, 0x4342);
    EXPECT_EQ(r.receive_capacity, 12u);
    EXPECT_EQ(r.use, way.use);
    EXPECT_EQ(state->block_follows_cursor, 1);
    EXPECT_EQ(state->block_active, 1);
    EXPECT_EQ(state->cursor_line, 41);
    EXPECT_EQ(state->line_count, 100);
    EXPECT_EQ(state->block_start, 4);
    EXPECT_EQ(state->block_end, 9);
  }
}

TEST_F(HostRequests, RequestsWhoseAnswerIsNotRead) {
  host_command(9);
  host_set_cursor(42, 1, 0);
  host_put_line("12.5 kg", 300);
  ASSERT_EQ(requests.size(), 3u);
  for (const Recorded& r : requests) {
    EXPECT_EQ(r.regs.ax, HOST_CALL_ID);
    EXPECT_EQ(r.use, ANSWER_NOT_READ);
    EXPECT_EQ(r.receive_capacity, 0u);
  }
  EXPECT_EQ(requests[0].regs.bx, 0x0903);
  EXPECT_EQ(requests[1].regs.bx, 0x1404);
  EXPECT_EQ(requests[1].regs.dx, 42);
  EXPECT_EQ(requests[1].regs.cx, 0x0001);  // CL column 1, CH mode 0
  EXPECT_EQ(requests[2].regs.bx, 0x1E04);
  EXPECT_EQ(requests[2].regs.cx, 300);
  // Seven characters and the zero byte after them make 8.
  EXPECT_EQ(requests[2].sent, std::string("12.5 kg\0", 8));
}

TEST_F(HostRequests, GetLineFillsTheWholeLineBuffer) {
  char buffer[LINE_BUFFER_SIZE];
  // The sixth byte is the zero that EXPECT_STREQ needs: the recording host_call copies the bytes
  // as given and adds none.
  next_answer_data = std::string("1,250\0", 6);
  host_get_line(buffer, 3);
  const Recorded& r = only_request();
  EXPECT_EQ(r.regs.bx, 0x1D04);
  EXPECT_EQ(r.regs.cx, 3);
  // The operation sends no data of its own; the link adds the number of lines wanted.
  EXPECT_EQ(r.sent, "");
  EXPECT_EQ(r.receive_capacity, LINE_BUFFER_SIZE);
  EXPECT_STREQ(buffer, "1,250");
}

TEST_F(HostRequests, MenuSendsThePackedRequestAndReturnsItemAndStatus) {
  char one[] = "one";
  char* items[] = {one};
  MenuDesc desc = {22, 1, MENU_TITLE, items};
  next_answer.bx = 1;
  next_answer.cx = 2;
  // Preset to something other than the answer's CX, so the 2 below proves it was written.
  MenuStatus status = 0xFFFF;
  EXPECT_EQ(host_menu(&status, &desc, 1), 1);
  EXPECT_EQ(status, 2);
  const Recorded& r = only_request();
  EXPECT_EQ(r.regs.bx, 0x1504);
  EXPECT_EQ(r.regs.cx, 0x0001);  // CL mode 1, CH 0
  // The 22 and 1 of `desc` become the bytes 16 and 01 in hex; the texts follow in place of the
  // pointers, each with its zero byte.
  EXPECT_EQ(r.sent, std::string("\x16\x01", 2) + MENU_TITLE + '\0' + "one" + '\0');

  // Promising a state call next sets CH's low bit, and nothing else.
  std::string sent = r.sent;
  // `r` dies with this clear, hence the copy above.
  requests.clear();
  EXPECT_EQ(host_menu(&status, &desc, 1, true), 1);
  EXPECT_EQ(only_request().regs.cx, 0x0101);
  EXPECT_EQ(only_request().sent, sent);
}

}  // namespace
