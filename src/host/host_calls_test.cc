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
