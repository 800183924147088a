#include "host/host_calls.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(HostPresent, AnswerRules) {
  struct Case {
    uint16_t ax, bx, result;
  } cases[] = {
      {HOST_SIGNATURE, 0, 0},
      {HOST_SIGNATURE, 7, 7},
      {HOST_CALL_ID, 7, 0},
      {0x554D, 1, 0},  // the signature's bytes swapped
  };
  for (const Case& c : cases) {
    Registers answer;
    answer.ax = c.ax;
    answer.bx = c.bx;
    EXPECT_EQ(presence_result(answer), c.result) << c.ax << " " << c.bx;
  }
}

std::vector<unsigned char> pack(int8_t width, const char* title, std::vector<const char*> items) {
  std::vector<char*> item_ptrs;
  for (const char* item : items) item_ptrs.push_back(const_cast<char*>(item));
  MenuDesc desc = {width, static_cast<int8_t>(items.size()), title, item_ptrs.data()};
  std::vector<unsigned char> block(menu_request_size(&desc));
  pack_menu_request(&desc, block.data());
  return block;
}

TEST(MenuRequest, ItemsFollowTheTitleWithoutGaps) {
  auto block = pack(22, "0123456789", {"abc", "defgh"});
  ASSERT_EQ(block.size(), 23u);
  EXPECT_EQ(block[0], 22);
  EXPECT_EQ(block[1], 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[2])), "0123456789");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[13])), "abc");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[17])), "defgh");
  EXPECT_EQ(block[22], 0);
}

TEST(MenuRequest, NoItemsEndsAfterTheTitle) {
  auto block = pack(20, MENU_TITLE, {});
  ASSERT_EQ(block.size(), 3u + 9u);
  EXPECT_EQ(block[1], 0);
  EXPECT_EQ(block.back(), 0);

  // What the editor makes of it is what was packed.
  MenuView menu;
  std::string err;
  ASSERT_TRUE(parse_menu_request(block.data(), block.size(), &menu, &err)) << err;
  EXPECT_STREQ(menu.title, MENU_TITLE);
  EXPECT_EQ(menu.width, 20);
}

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
