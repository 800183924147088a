#include "muro-host/text/leased_mapping.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "muro-host/text/text_read.h"
#include "testing/run_program.h"

namespace {

// A text larger than a page and than the least that is mapped, with no
// two pages alike.
std::string large_text() {
  std::string text;
  for (int i = 0; text.size() < 3 * MAP_TEXT_MIN_BYTES; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// What another process does to the file while muro-host holds it.
void in_another_process(const std::function<void()>& act) {
  pid_t pid = fork();
  if (pid == 0) {
    act();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

bool take(const std::string& path, TextBytes* bytes) {
  FileStamp stamp;
  std::string err;
  bool ok = read_text_source(path.c_str(), 1 << 24, bytes, &stamp, &err);
  EXPECT_TRUE(ok) << err;
  return ok;
}

// A writer that opens the file, or cuts it short, waits until muro-host
// holds a copy of its own: the bytes stay as they were read, and a page
// the file no longer has is no fault (a plain mapping dies of SIGBUS).
TEST(LeasedMapping, ALargeFileChangedOrCutShortWhileHeldKeepsItsBytes) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> act;
  } cases[] = {
      {"truncated", [](const std::string& path) { _exit(truncate(path.c_str(), 0) == 0 ? 0 : 1); }},
      {"overwritten in place",
       [](const std::string& path) {
         int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
         _exit(fd >= 0 && write(fd, "x\n", 2) == 2 ? 0 : 1);
       }},
  };
  const std::string text = large_text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir.file("notes.txt");
    write_file(path, text);
    TextBytes bytes;
    ASSERT_TRUE(take(path, &bytes));
    ASSERT_TRUE(bytes.mapped());  // else this would test reading
    in_another_process([&] { c.act(path); });
    EXPECT_NE(read_file(path), text);  // the writer went on
    EXPECT_TRUE(bytes == text);
  }
}

// A file someone has open for writing cannot be leased, and while one
// text is held under its lease no second one is mapped: each is read, and
// its bytes are the same.
TEST(LeasedMapping, AFileThatCannotBeLeasedIsReadInstead) {
  TempDir dir;
  std::string path = dir.file("notes.txt");
  std::string other = dir.file("other.txt");
  const std::string text = large_text();
  write_file(path, text);
  write_file(other, text + "more\n");
  {
    int writer = open(path.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    TextBytes bytes;
    ASSERT_TRUE(take(path, &bytes));
    EXPECT_FALSE(bytes.mapped()) << "open for writing";
    EXPECT_TRUE(bytes == text);
    close(writer);
  }
  TextBytes held, second;
  ASSERT_TRUE(take(path, &held));
  EXPECT_TRUE(held.mapped());
  ASSERT_TRUE(take(other, &second));
  EXPECT_FALSE(second.mapped()) << "a second text while one is held";
  EXPECT_TRUE(second == text + "more\n");
  EXPECT_TRUE(held == text);
}

// Giving the bytes up lets the file go: a writer no longer waits on them.
TEST(LeasedMapping, ALeaseEndsWithTheBytes) {
  TempDir dir;
  std::string path = dir.file("notes.txt");
  write_file(path, large_text());
  {
    TextBytes bytes;
    ASSERT_TRUE(take(path, &bytes));
    ASSERT_TRUE(bytes.mapped());
  }
  // O_NONBLOCK: an open that a lease would hold up fails at once instead.
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_GE(fd, 0) << std::strerror(errno);
  if (fd >= 0) close(fd);
}

}  // namespace
