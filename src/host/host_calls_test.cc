#include "host/host_calls.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/host_call.h"

namespace {

// Runs host_present in a child process with MURO_LINK_FD set to `value`
// (unset when null) and gives its result as the exit status.
int presence_in_child(const char* value) {
  pid_t pid = fork();
  if (pid == 0) {
    if (value) setenv("MURO_LINK_FD", value, 1);
    else unsetenv("MURO_LINK_FD");
    _exit(host_present());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostLink, NoEditorBehindAnythingButAnEditorSocket) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  std::string pipe_end = std::to_string(pipe_fds[1]);

  EXPECT_EQ(presence_in_child(nullptr), 0);
  EXPECT_EQ(presence_in_child(""), 0);
  EXPECT_EQ(presence_in_child("3x"), 0);
  EXPECT_EQ(presence_in_child("-1"), 0);
  EXPECT_EQ(presence_in_child("999"), 0);  // not open
  EXPECT_EQ(presence_in_child(pipe_end.c_str()), 0);

  char byte;
  EXPECT_EQ(read(pipe_fds[0], &byte, 1), -1) << "a request was written to a pipe";
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(HostLink, SocketThatClosesBeforeAnsweringIsNoEditor) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  close(fds[1]);
  EXPECT_EQ(presence_in_child(std::to_string(fds[0]).c_str()), 0);
  close(fds[0]);
}

}  // namespace

namespace {

// One request as the editor saw it: a call or a post, its request word and line.
struct Seen {
  bool call;
  uint16_t bx;
  int16_t line;
  bool operator==(const Seen&) const = default;
};

void send_frame(int fd, const Registers& regs, const std::string& data) {
  std::vector<unsigned char> out(LINK_FRAME_HEAD_SIZE + data.size());
  std::size_t n = encode_frame(out.data(), out.size(), FRAME_ANSWER, regs, data.data(), data.size());
  ASSERT_EQ(write(fd, out.data(), n), static_cast<ssize_t>(n));
}

std::string batch(std::vector<std::string> lines, bool more) {
  std::string data(LINE_BATCH_HEAD_SIZE + 2 * lines.size(), '\0');
  auto* p = reinterpret_cast<unsigned char*>(data.data());
  store_u16(p, static_cast<uint16_t>(lines.size() | (more ? LINE_BATCH_MORE : 0)));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    store_u16(p + 2 + 2 * i, static_cast<uint16_t>(lines[i].size()));
  }
  for (const std::string& line : lines) data += line;
  return data;
}

// The editor's end for a program under test: reads its frames from `fd`,
// hands each post (alone or in a run) to `post` and each call to `call`,
// which answers it and returns whether more are to come.
template <typename Post, typename Call>
void serve_program(int fd, Post post, Call call) {
  FrameDecoder* decoder = new FrameDecoder;
  decoder_init(decoder, SIDE_EDITOR);
  for (bool open = true; open;) {
    Frame frame;
    std::string err;
    DecodeResult r = decoder_next(decoder, &frame, &err);
    if (r == DECODE_ERROR) {
      ADD_FAILURE() << err;
      break;
    }
    if (r == DECODE_NEED_MORE) {
      std::size_t room;
      unsigned char* where = decoder_space(decoder, &room);
      ssize_t n = read(fd, where, room);
      if (n <= 0) break;
      decoder_commit(decoder, static_cast<std::size_t>(n));
    } else if (frame.kind == FRAME_POSTS) {
      std::size_t at = 0;
      for (Frame one; next_post(frame, &at, &one, &err) == POST_TAKEN;) post(one);
    } else if (frame.kind == FRAME_POST) {
      post(frame);
    } else {
      open = call(frame);
    }
  }
  delete decoder;
}

// A program under test in a child process, linked to the editor's end
// `editor`: it finds the editor, runs `body` and writes what body gives to
// a pipe, which said() reads once the child ended with status 0.
struct ProgramInChild {
  explicit ProgramInChild(const std::function<std::string()>& body) {
    int fds[2], out[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0 || pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      close(out[0]);
      setenv("MURO_LINK_FD", std::to_string(fds[1]).c_str(), 1);
      if (!host_present()) _exit(3);
      std::string got = body();
      if (write(out[1], got.data(), got.size()) != static_cast<ssize_t>(got.size())) _exit(4);
      _exit(0);
    }
    close(fds[1]);
    close(out[1]);
    editor = fds[0];
    said_fd = out[0];
  }
  ~ProgramInChild() {
    close(editor);
    close(said_fd);
  }
  // "(ended with status N)" when it did not end well.
  std::string said() {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(ended with status " + std::to_string(status) + ")";
    char text[256];
    ssize_t n = read(said_fd, text, sizeof text);
    return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "";
  }
  pid_t pid = -1;
  int editor = -1;
  int said_fd = -1;
};

// The program asks for line 1 and is sent lines 1 to 5 in three batches. It
// takes each batch as it needs it, posting its get-line requests; a line it
// replaced before its batch came, it asks for again; a state call comes
// through with batches still unread, and the one after it is answered.
TEST(HostLink, GetLineAnswersComeInBatchesTakenAsNeeded) {
  ProgramInChild program([] {
    std::string got;
    char line[LINE_BUFFER_SIZE];
    for (int16_t n : {1, 2, 3}) {
      host_get_line(line, n);
      got += std::string(line) + ",";
    }
    host_put_line("x", 5);
    for (int16_t n : {4, 5, 6}) {
      host_get_line(line, n);
      got += std::string(line) + ",";
    }
    host_get_line(line, 7);  // batches follow this one, and stay unread
    got += std::string(line) + ",";
    return got + std::to_string(host_state()->line_count);
  });
  std::vector<Seen> seen;
  auto post = [&](const Frame& one) {
    seen.push_back({false, one.regs.bx, static_cast<int16_t>(one.regs.cx)});
  };
  serve_program(program.editor, post, [&](const Frame& frame) {
    seen.push_back({true, frame.regs.bx, static_cast<int16_t>(frame.regs.cx)});
    Registers regs = frame.regs;
    switch (frame.regs.bx) {
      case REQUEST_PRESENT:
        send_frame(program.editor, presence_answer(regs), "");
        break;
      case REQUEST_STATE: {
        unsigned char block[EDITOR_STATE_SIZE];
        encode_editor_state(EditorState{0, 0, 0, 9, 0, 0, 0}, block);
        send_frame(program.editor, regs, std::string(reinterpret_cast<char*>(block), sizeof block));
        return false;
      }
      case REQUEST_GET_LINE:
        if (frame.regs.cx == 1) {
          send_frame(program.editor, regs, batch({"L1", "L2"}, true));
          send_frame(program.editor, regs, batch({"L3", "L4"}, true));
          send_frame(program.editor, regs, batch({"L5", "L6"}, false));
        } else if (frame.regs.cx == 5) {
          send_frame(program.editor, regs, batch({"x", "L6"}, false));
        } else {
          send_frame(program.editor, regs, batch({"L7"}, true));
          send_frame(program.editor, regs, batch({"L8", "L9"}, false));
        }
        break;
    }
    return true;
  });
  EXPECT_EQ(program.said(), "L1,L2,L3,L4,x,L6,L7,9");
  const Seen want[] = {
      {true, REQUEST_PRESENT, static_cast<int16_t>(HOST_SIGNATURE)},
      {true, REQUEST_GET_LINE, 1},  {false, REQUEST_GET_LINE, 2}, {false, REQUEST_GET_LINE, 3},
      {false, REQUEST_PUT_LINE, 5}, {false, REQUEST_GET_LINE, 4}, {true, REQUEST_GET_LINE, 5},
      {false, REQUEST_GET_LINE, 6}, {true, REQUEST_GET_LINE, 7},  {true, REQUEST_STATE, 0},
  };
  EXPECT_EQ(seen, std::vector<Seen>(std::begin(want), std::end(want)));
}

// A state block asked for ahead is read before the answer of the next
// call, past the batches of a get-line answer still unread, and its block
// is its own; asked for with no call after it, it is read when wanted,
// past such batches too. The editor sees every request in the order made.
TEST(HostLink, AStateAskedForAheadIsReadBeforeTheNextAnswer) {
  ProgramInChild program([] {
    char line[LINE_BUFFER_SIZE];
    host_get_line(line, 1);  // a batch follows, unread
    host_ask_state();
    host_command(2);
    std::string got = std::to_string(host_state()->line_count) + ",";
    got += std::to_string(host_asked_state()->line_count) + ",";
    host_ask_state();
    got += std::to_string(host_asked_state()->line_count) + ",";
    host_get_line(line, 5);  // a batch follows, unread, before the next block
    host_ask_state();
    return got + std::to_string(host_asked_state()->line_count);
  });
  std::vector<Seen> seen;
  int states = 0;
  auto post = [&](const Frame& one) { seen.push_back({false, one.regs.bx, static_cast<int16_t>(one.regs.cx)}); };
  serve_program(program.editor, post, [&](const Frame& frame) {
    seen.push_back({true, frame.regs.bx, static_cast<int16_t>(frame.regs.cx)});
    if (frame.regs.bx == REQUEST_PRESENT) {
      send_frame(program.editor, presence_answer(frame.regs), "");
    } else if (frame.regs.bx == REQUEST_GET_LINE) {
      send_frame(program.editor, frame.regs, batch({"L1"}, true));
      send_frame(program.editor, frame.regs, batch({"L2"}, false));
    } else {
      // The line counts 9, 7, 5 and 3, one a state block.
      unsigned char block[EDITOR_STATE_SIZE];
      encode_editor_state(EditorState{0, 0, 0, static_cast<int16_t>(9 - 2 * states), 0, 0, 0}, block);
      send_frame(program.editor, frame.regs, std::string(reinterpret_cast<char*>(block), sizeof block));
      return ++states < 4;
    }
    return true;
  });
  EXPECT_EQ(program.said(), "7,9,5,3");
  const Seen want[] = {
      {true, REQUEST_PRESENT, static_cast<int16_t>(HOST_SIGNATURE)},
      {true, REQUEST_GET_LINE, 1},
      {true, REQUEST_STATE, 0},
      {false, command_request(2).bx, command_request(2).cx},
      {true, REQUEST_STATE, 0},
      {true, REQUEST_STATE, 0},
      {true, REQUEST_GET_LINE, 5},
      {true, REQUEST_STATE, 0},
  };
  EXPECT_EQ(seen, std::vector<Seen>(std::begin(want), std::end(want)));
}

// host_call itself, with a get-line request that names no buffer: the
// request still goes out as the call its layout asks for (the lines wanted
// as its data), and the line it brought along is then served as a post.
TEST(HostLink, GetLineWithoutABufferIsStillAWellFormedCall) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    setenv("MURO_LINK_FD", std::to_string(fds[1]).c_str(), 1);
    if (!host_present()) _exit(3);
    host_call(get_line_request(3), nullptr, ANSWER_READ);
    host_call(get_line_request(4), nullptr, ANSWER_READ);
    host_state();
    _exit(0);
  }
  close(fds[1]);

  std::vector<Seen> seen;
  std::string refused;
  auto take = [&](const Frame& frame) {
    Request request;
    std::string err;
    if (!decode_request(frame, &request, &err)) refused += err + "\n";
    seen.push_back({request.is_call, frame.regs.bx, request.line});
  };
  serve_program(fds[0], take, [&](const Frame& frame) {
    take(frame);
    if (frame.regs.bx == REQUEST_PRESENT) {
      send_frame(fds[0], presence_answer(frame.regs), "");
    } else if (frame.regs.bx == REQUEST_GET_LINE) {
      send_frame(fds[0], frame.regs, batch({"L3", "L4"}, false));
    } else {
      unsigned char block[EDITOR_STATE_SIZE] = {};
      send_frame(fds[0], frame.regs, std::string(reinterpret_cast<char*>(block), sizeof block));
      return false;
    }
    return true;
  });
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(refused, "");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const Seen want[] = {
      {true, REQUEST_PRESENT, 0},
      {true, REQUEST_GET_LINE, 3},
      {false, REQUEST_GET_LINE, 4},
      {true, REQUEST_STATE, 0},
  };
  EXPECT_EQ(seen, std::vector<Seen>(std::begin(want), std::end(want)));
  close(fds[0]);
}

}  // namespace
