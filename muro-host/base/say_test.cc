/*
 * Checks the exact bytes say_error and say_note put on standard error, by pointing that descriptor
 * at a pipe while they run.
 */
#include "muro-host/base/say.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// What the calls in `speak` write to standard error.
template <typename Speak>
std::string standard_error_of(Speak speak) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  std::fflush(stderr);
  int saved = dup(STDERR_FILENO);
  dup2(pipe_fds[1], STDERR_FILENO);
  // Nothing reads the pipe until this returns, so the output must fit in the pipe's buffer.
  speak();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  // With standard error restored, this is the last write end: left open, the read loop below would
  // never see the end.
  close(pipe_fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(pipe_fds[0]);
  return out;
}

TEST(Say, OneLineEachAndQuietSilencesOnlyNotes) {
  EXPECT_EQ(standard_error_of([] { say_error("notes.txt: No such file"); }),
            "muro-host: notes.txt: No such file\n");
  EXPECT_EQ(standard_error_of([] {
              say_note("3 of 5 lines changed", false);
              say_note("not said", true);
              say_error("said all the same");
            }),
            "muro-host: 3 of 5 lines changed\nmuro-host: said all the same\n");
}

}  // namespace
