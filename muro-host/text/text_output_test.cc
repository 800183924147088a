#include "muro-host/text/text_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

std::string written(const HostText& text) {
  FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  EXPECT_TRUE(write_text(fileno(file), text));
  std::string out;
  std::rewind(file);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.append(buffer, n);
  std::fclose(file);
  return out;
}

// Runs of lines as read, long and short, between rewritten lines, with
// every kind of ending, in more pieces than one write takes: written as
// text_bytes gives them.
TEST(TextOutput, WritesTheTextAsItNowStands) {
  std::string bytes;
  for (int i = 0; i < 30000; ++i) bytes += std::to_string(i) + (i % 3 ? "\r\n" : "\n");
  bytes += "last";
  HostText text;
  std::string err;
  ASSERT_TRUE(text_from_bytes(&text, bytes, "t", &err)) << err;
  EXPECT_EQ(written(text), bytes);

  for (long line : {1L, 2L, 3L, 5L, 7000L, 7001L, 29999L, 30001L})
    text_put_line(&text, line, "rewritten", 9);
  // Every other line of a stretch: more pieces than one write takes.
  for (long line = 8001; line < 12000; line += 2) text_put_line(&text, line, "odd", 3);
  std::string long_line(LINE_TEXT_MAX, 'x');
  for (long line = 20000; line < 20100; ++line) text_put_line(&text, line, long_line.data(), long_line.size());
  EXPECT_EQ(written(text), text_bytes(text));

  HostText empty;
  ASSERT_TRUE(text_from_bytes(&empty, "", "t", &err));
  EXPECT_EQ(written(empty), "");
}

TEST(TextOutput, AFailedWriteIsReported) {
  HostText text;
  std::string err;
  ASSERT_TRUE(text_from_bytes(&text, "1\n2\n", "t", &err));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  EXPECT_FALSE(write_text(fds[0], text));  // the read end takes no writes
  EXPECT_EQ(errno, EBADF);
  close(fds[0]);
}

}  // namespace
