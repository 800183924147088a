// The real vizuzi against an editor that breaks the link in mid-pass: it
// must end at once with its own status and one line, never spin or hang.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "host/host_call.h"
#include "host/link_protocol.h"
#include "testing/run_program.h"

namespace {

enum Breakage { CLOSE_AFTER_FIRST_LINE, GARBLED_LINE_ANSWER, OVERSIZED_LINE_ANSWER };

struct Outcome {
  int status = -1;
  std::string err;
};

void send_answer(int fd, const std::string& data, Registers regs) {
  unsigned char out[LINK_FRAME_MAX];
  std::size_t n = encode_frame(out, sizeof out, FRAME_ANSWER, regs, data.data(), data.size());
  ASSERT_GT(n, 0u);
  ASSERT_EQ(write(fd, out, n), static_cast<ssize_t>(n));
}


FrameDecoder decoder;

// Plays the editor for a copy of vizuzi with the rule "*2" until the first
// get-line request, then breaks the link as `how` says.
Outcome run_against_broken_editor(Breakage how) {
  TempDir dir;
  std::string program = dir.file("vizuzi");
  std::filesystem::copy_file(bin_dir() + "/vizuzi", program);
  write_file(program + ".cfg", "double\t*2\n");

  int link[2], err_pipe[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, link) || pipe(err_pipe)) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(err_pipe[1], 2);
    setenv("MURO_LINK_FD", std::to_string(link[1]).c_str(), 1);
    close(link[0]);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(link[1]);
  close(err_pipe[1]);

  decoder_init(&decoder, SIDE_EDITOR);
  bool broken = false;
  while (!broken) {
    Frame frame;
    std::string error;
    DecodeResult result = decoder_next(&decoder, &frame, &error);
    if (result == DECODE_ERROR) break;
    if (result == DECODE_NEED_MORE) {
      std::size_t room;
      unsigned char* where = decoder_space(&decoder, &room);
      ssize_t n = read(link[0], where, room);
      if (n <= 0) break;
      decoder_commit(&decoder, static_cast<std::size_t>(n));
      continue;
    }
    if (frame.kind != FRAME_CALL) continue;
    Registers regs = frame.regs;
    std::string data;
    switch (frame.regs.bx) {
      case REQUEST_PRESENT:
        regs.ax = HOST_SIGNATURE;
        regs.bx = 1;
        break;
      case REQUEST_STATE:
        data = std::string("\0\0\0\0\xE8\x03\0\0\0\0\0\0", 12);  // 1000 lines, no block
        break;
      case REQUEST_MENU:
        regs.bx = 1;
        regs.cx = 0;
        break;
      case REQUEST_GET_LINE:
        if (how == CLOSE_AFTER_FIRST_LINE) {
          // One line only, so the next line needs another call; when that
          // call has come in, everything sent has been read: go away.
          if (frame.regs.cx == 1) {
            send_answer(link[0], std::string("\x01\x00\x01\x00" "5", 5), regs);  // one line, "5"
            continue;
          }
        } else if (how == GARBLED_LINE_ANSWER) {
          ssize_t ignored = write(link[0], "garbage-garbage-garbage", 23);
          (void)ignored;
        } else {
          unsigned char header[LINK_HEADER_SIZE] = {LINK_MAGIC, LINK_VERSION, FRAME_ANSWER, 0,
                                                    0xFF, 0xFF, 0xFF, 0x0F};
          ssize_t ignored = write(link[0], header, sizeof header);
          (void)ignored;
        }
        broken = true;
        continue;
    }
    send_answer(link[0], data, regs);
  }
  close(link[0]);

  Outcome outcome;
  char buffer[4096];
  // A broken link must end the program at once: wait at most ten seconds.
  pollfd fd = {err_pipe[0], POLLIN, 0};
  for (;;) {
    if (poll(&fd, 1, 10000) <= 0) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << "vizuzi did not end after the link broke";
      break;
    }
    ssize_t n = read(err_pipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    outcome.err.append(buffer, static_cast<std::size_t>(n));
  }
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

TEST(BrokenLink, ProgramEndsAtOnceWithItsOwnStatusAndOneLine) {
  struct Case {
    Breakage how;
    const char* err;
  } cases[] = {
      {CLOSE_AFTER_FIRST_LINE, "vizuzi: the editor link broke: the editor closed the link\n"},
      {GARBLED_LINE_ANSWER,
       "vizuzi: the editor link broke: link: frame does not start with the link's magic byte (got "
       "0x0067)\n"},
      {OVERSIZED_LINE_ANSWER,
       "vizuzi: the editor link broke: link: answer frame of 268435455 payload bytes (from 10 to "
       "65528)\n"},
  };
  for (const Case& c : cases) {
    Outcome outcome = run_against_broken_editor(c.how);
    EXPECT_EQ(outcome.status, LINK_BROKEN_STATUS) << c.err;
    EXPECT_EQ(outcome.err, c.err);
  }
}

}  // namespace
