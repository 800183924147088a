#include "muro-host/cli/options.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// The options point into the argument strings, so these live for the whole test.
std::deque<std::string> kept_args;

bool parse(const std::vector<std::string>& args, HostOptions* options, std::string* err) {
  std::vector<char*> argv;
  kept_args.push_back("muro-host");
  argv.push_back(kept_args.back().data());
  for (const std::string& a : args) {
    kept_args.push_back(a);
    argv.push_back(kept_args.back().data());
  }
  argv.push_back(nullptr);
  return parse_options(static_cast<int>(argv.size() - 1), argv.data(), options, err);
}

TEST(Options, EveryOptionInBothSpellings) {
  HostOptions o;
  std::string err;
  ASSERT_TRUE(parse({"--pick", "3", "--cursor=42", "--block", "10:5", "--block-follows-cursor",
                     "--program=/opt/v", "--trace", "t.log", "--backup", "--timeout=7", "notes.txt"},
                    &o, &err))
      << err;
  EXPECT_STREQ(o.file, "notes.txt");
  EXPECT_EQ(o.menu, MENU_PICK);
  EXPECT_EQ(o.pick, 3);
  EXPECT_EQ(o.cursor_line, 42);
  EXPECT_TRUE(o.block);
  EXPECT_EQ(o.block_first, 10);  // kept as given: the program orders the block itself
  EXPECT_EQ(o.block_last, 5);
  EXPECT_TRUE(o.block_follows_cursor);
  EXPECT_STREQ(o.program, "/opt/v");
  EXPECT_STREQ(o.trace, "t.log");
  EXPECT_TRUE(o.backup);
  EXPECT_EQ(o.timeout_seconds, 7);
}

TEST(Options, MenuAnswerTakesAnyStatusWord) {
  struct Case {
    const char* value;
    uint16_t status, item;
  } cases[] = {{"2,3", 2, 3}, {"1,3", 1, 3}, {"0,0", 0, 0}, {"65535,1", 0xFFFF, 1}, {"-1,-1", 0xFFFF, 0xFFFF}};
  for (const Case& c : cases) {
    HostOptions o;
    std::string err;
    ASSERT_TRUE(parse({"--menu-answer", c.value, "-"}, &o, &err)) << c.value << ": " << err;
    EXPECT_EQ(o.menu, MENU_FIXED_ANSWER);
    EXPECT_EQ(o.answer_status, c.status) << c.value;
    EXPECT_EQ(o.answer_item, c.item) << c.value;
    EXPECT_STREQ(o.file, "-");
  }
}

TEST(Options, DefaultsAndFileAfterDoubleDash) {
  HostOptions o;
  std::string err;
  ASSERT_TRUE(parse({"--", "--pick"}, &o, &err)) << err;
  EXPECT_STREQ(o.file, "--pick");
  EXPECT_EQ(o.menu, MENU_UNANSWERED);
  EXPECT_EQ(o.cursor_line, 1);
  EXPECT_FALSE(o.block);
  EXPECT_EQ(o.program, nullptr);
  EXPECT_EQ(o.timeout_seconds, 0);
}

TEST(Options, ListAndHelpNeedNoFile) {
  for (const char* flag : {"--list", "--help", "-h"}) {
    HostOptions o;
    std::string err;
    EXPECT_TRUE(parse({flag}, &o, &err)) << flag << ": " << err;
  }
}

TEST(Options, MistakesAreOneClearLine) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--frobnicate", "f"}, "unknown option '--frobnicate'"},
      {{}, "no FILE given"},
      {{"a", "b"}, "more than one FILE"},
      {{"--pick", "0", "f"}, "bad value '0' for --pick"},
      {{"--pick", "two", "f"}, "bad value 'two' for --pick"},
      {{"--pick", "3x", "f"}, "bad value '3x' for --pick"},
      {{"f", "--pick"}, "--pick needs a value"},
      {{"--cursor", "0", "f"}, "bad value '0' for --cursor"},
      {{"--cursor", "32768", "f"}, "bad value '32768' for --cursor"},
      {{"--block", "5", "f"}, "bad value '5' for --block"},
      {{"--block", "0:4", "f"}, "bad value '0:4' for --block"},
      {{"--block", "2:", "f"}, "bad value '2:' for --block"},
      {{"--menu-answer", "2", "f"}, "bad value '2' for --menu-answer"},
      {{"--timeout", "0", "f"}, "bad value '0' for --timeout"},
      {{"--program=", "f"}, "bad value '' for --program"},
      {{"--backup=yes", "f"}, "--backup takes no value"},
      {{"--backup", "-"}, "--backup keeps a file's old text, and - names no file"},
      {{"--block-follows-cursor", "f"}, "--block-follows-cursor needs a block"},
      {{"--list", "f"}, "--list converts nothing, so it takes no FILE"},
      {{"--list", "--pick", "2"}, "--list converts nothing"},
      {{"--list", "--backup"}, "no option but --program"},
  };
  for (const Case& c : cases) {
    HostOptions o;
    std::string err;
    EXPECT_FALSE(parse(c.args, &o, &err)) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << "got: " << err;
    EXPECT_EQ(err.find('\n'), std::string::npos) << err;
  }
}

}  // namespace
