/*
 * Checks the trace by writing it to a real file and reading the text back. Requests are mostly
 * built as frames and passed through decode_request, so the numbers in the expected text also
 * depend on how the decoder splits the registers. The tests share one Trace, and each opens it and
 * closes it again before the next.
 */
#include "muro-host/link/trace.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/run_program.h"

namespace {

// A request as the server hands it to the trace: decoded from its frame.
Request request(FrameKind kind, uint16_t bx, uint16_t cx = 0, uint16_t dx = 0,
                const unsigned char* data = nullptr, std::size_t size = 0) {
  Frame f;
  f.kind = kind;
  f.regs.ax = HOST_CALL_ID;
  f.regs.bx = bx;
  f.regs.cx = cx;
  f.regs.dx = dx;
  f.data = data;
  f.data_size = size;
  // A get-line call is given these two bytes in place of the caller's data, while a get-line post
  // keeps its own. They are static so that a pointer to them stays good after this function
  // returns.
  if (bx == REQUEST_GET_LINE && kind == FRAME_CALL) {
    static const unsigned char one_line[] = {1, 0};
    f.data = one_line;
    f.data_size = sizeof one_line;
  }
  Request r;
  std::string err;
  EXPECT_TRUE(decode_request(f, &r, &err)) << err;
  return r;
}

// A pick-list whose count and width show as signed bytes (no request that
// decodes has such a count; the trace writes what it is given).
Request signed_menu(uint8_t mode, int8_t count, int8_t width) {
  Request r;
  r.op = OP_MENU;
  r.is_call = true;
  r.regs.bx = REQUEST_MENU;
  r.mode = mode;
  r.menu.count = count;
  r.menu.width = width;
  return r;
}

// Holds the 64 KiB buffer outside the stack. trace_open resets the fill and the failure flag, so
// nothing carries over between tests.
Trace trace;

TEST(Trace, OneLinePerRequestInExactlyThisForm) {
  TempDir dir;
  std::string path = dir.file("trace");
  ASSERT_TRUE(trace_open(&trace, path.c_str()));
  const unsigned char put[] = {'x', 0};
  trace_line(&trace, request(FRAME_CALL, REQUEST_PRESENT, HOST_SIGNATURE));
  // The command number sits in the high byte of BX: 10 * 256 comes out as "host_command 10".
  trace_line(&trace, request(FRAME_POST, 10 * 256 + GROUP_COMMAND));
  trace_line(&trace, request(FRAME_CALL, REQUEST_STATE, 0, STATE_REQUEST_WORD));
  trace_line(&trace, request(FRAME_POST, REQUEST_SET_CURSOR, 0x0201, 0x8000));  // CL 1, CH 2
  trace_line(&trace, signed_menu(1, -127, -32));
  trace_line(&trace, request(FRAME_CALL, REQUEST_GET_LINE, 32767));
  // 0xFFFF is read as a signed 16-bit line and shows as -1.
  trace_line(&trace, request(FRAME_POST, REQUEST_GET_LINE, 0xFFFF));
  trace_line(&trace, request(FRAME_POST, REQUEST_PUT_LINE, 12, 0, put, sizeof put));
  trace_line(&trace, request(FRAME_POST, 255 * 256 + GROUP_COMMAND));
  ASSERT_TRUE(trace_close(&trace));
  EXPECT_EQ(read_file(path),
            "host_present\n"
            "host_command 10\n"
            "host_state\n"
            "host_set_cursor -32768 1 2\n"
            "host_menu 1 -127 -32\n"
            "host_get_line 32767\n"
            "host_get_line -1\n"
            "host_put_line 12\n"
            "host_command 255\n");
}

TEST(Trace, LongRunsGoThroughTheBufferWhole) {
  TempDir dir;
  std::string path = dir.file("trace");
  ASSERT_TRUE(trace_open(&trace, path.c_str()));
  std::string expected;
  // The lines add up to 388894 bytes, nearly six buffers, so flushes happen in mid-run and a line
  // lost or cut at one would show.
  for (int line = 1; line <= 20000; ++line) {
    trace_line(&trace, request(FRAME_POST, REQUEST_GET_LINE, static_cast<uint16_t>(line)));
    expected += "host_get_line " + std::to_string(line) + "\n";
  }
  ASSERT_TRUE(trace_close(&trace));
  EXPECT_EQ(read_file(path), expected);
}

TEST(Trace, AFailedWriteIsReported) {
  // Opening /dev/full works and writing to it gives ENOSPC. The single line waits in the buffer,
  // so the failure first appears at the close.
  ASSERT_TRUE(trace_open(&trace, "/dev/full"));
  trace_line(&trace, request(FRAME_CALL, REQUEST_PRESENT));
  EXPECT_FALSE(trace_close(&trace));
  EXPECT_EQ(trace.error, ENOSPC);
}

}  // namespace
