/*
 * Checks how a rule file on disk becomes the global conversion_table, and how the rule file's name
 * is derived from a program's path. The fixture gives each test a fresh folder; its load() writes
 * a rule file, loads it, copies entries and menu width out, and frees the table. Tests that
 * inspect the table itself call load_table_from and free_table directly. Since conversion_table is
 * one global shared by the whole process, a test that loads has to leave it empty again, or the
 * next would start with foreign entries.
 */
#include "rules/table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "rules/rule_path.h"

namespace {

struct Entry {
  std::string label, rule;
  // Lets EXPECT_EQ compare whole vectors of entries, label and rule both.
  bool operator==(const Entry&) const = default;
};

// Writes `contents` as the rule file of a program at a fresh temporary
// path, loads it, and returns the entries; the table is released again.
class RuleFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the template has to be a writable array, not a
    // pointer to a literal.
    char dir[] = "/tmp/vizuzi-table-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    program_ = dir_ + "/vizuzi";
  }
  void TearDown() override {
    // The rule file goes first, as std::remove takes away a folder only when it is empty.
    std::remove((program_ + ".cfg").c_str());
    std::remove(dir_.c_str());
  }

  void write_rules(const std::string& contents) {
    std::FILE* f = std::fopen((program_ + ".cfg").c_str(), "wb");
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
  }

  std::vector<Entry> load(const std::string& contents) {
    write_rules(contents);
    // EXPECT rather than ASSERT: the ASSERT macros return without a value, which does not compile
    // in a function that returns one.
    EXPECT_EQ(load_table_from(program_.c_str()), 0);
    std::vector<Entry> entries;
    for (int i = 0; i < conversion_table.entry_count; ++i)
      entries.push_back({conversion_table.label[i], conversion_table.rule[i]});
    // Read before free_table, which sets the width back to MENU_MIN_WIDTH.
    width_ = conversion_table.menu.width;
    free_table();
    return entries;
  }

  std::string dir_, program_;
  int width_ = 0;
};

// Two inputs depend on how they are spelt. The Ctrl-Z literal is split before "d", because a hex
// escape takes in all hex digits that follow and would swallow it. The zero-byte case passes its
// length, 8, because a string built from a plain literal would end at the zero after "ab".
TEST_F(RuleFile, LinesBecomeEntries) {
  struct Case {
    const char* name;
    std::string contents;
    std::vector<Entry> entries;
  } cases[] = {
      {"fields split at the first tab", "km to m\t*1000\t%.0f\n", {{"km to m", "*1000\t%.0f"}}},
      {"CR LF and LF read alike", "a\t*2\r\nb\t/2\n", {{"a", "*2"}, {"b", "/2"}}},
      {"a carriage return anywhere vanishes", "a\r\tx\ry\n", {{"a", "xy"}}},
      {"a line without a tab is label and rule", "*2\n", {{"*2", "*2"}}},
      {"a leading tab gives an empty label", "\t*3\n", {{"", "*3"}}},
      {"an empty line is an entry", "\n\nx\n", {{"", ""}, {"", ""}, {"x", "x"}}},
      {"comments are skipped, a space before ';' is not", "; note\n ;x\n", {{" ;x", " ;x"}}},
      {"the last line needs no line feed", "a\tb\nlast\t*9", {{"a", "b"}, {"last", "*9"}}},
      {"Ctrl-Z ends the file mid-line", "a\tb\nc\x1A" "d\ne\n", {{"a", "b"}, {"c", "c"}}},
      {"Ctrl-Z after the last line feed adds nothing", "a\n\x1A", {{"a", "a"}}},
      {"a zero byte ends the line's text", std::string("ab\0cd\nx\n", 8), {{"ab", "ab"}, {"x", "x"}}},
      {"a lone carriage return is no line", "\r", {}},
      {"Shift-JIS labels pass through", "\x92\xb7\x82\xb3\t*1\n", {{"\x92\xb7\x82\xb3", "*1"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(load(c.contents), c.entries) << c.name;
}

// Writes e0 to e24 with a comment after each and one at the head. The first 20 labels survive, e0
// to e19, so the comments used up no places and the surplus entries are dropped without failing
// the load.
TEST_F(RuleFile, TwentyEntriesAtMostAndCommentsDoNotCount) {
  std::string file = ";head\n";
  for (int i = 0; i < 25; ++i) file += 'e' + std::to_string(i) + "\n;between\n";
  auto entries = load(file);
  ASSERT_EQ(entries.size(), 20u);
  EXPECT_EQ(entries.front().label, "e0");
  EXPECT_EQ(entries.back().label, "e19");
}

// Lengths on both sides of the limit: 254 and 255 bytes are kept whole, and 10000 are cut to 255.
// The remaining 9745 bytes must be skipped up to the line feed; otherwise they would show up as
// further entries before "next".
TEST_F(RuleFile, OverlongLineIsCutAt255BytesAndItsTailDropped) {
  std::string line254(254, 'a'), line255(255, 'b'), line10k(10000, 'c');
  auto entries = load(line254 + "\n" + line255 + "\n" + line10k + "\nnext\n");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].label, line254);
  EXPECT_EQ(entries[1].label, line255);
  EXPECT_EQ(entries[2].label, std::string(255, 'c'));
  EXPECT_EQ(entries[3].label, "next");
}

// The width starts at 20; a label longer than the current width sets it to its length plus one,
// capped at 127. So 21 then 22 gives 22, since 22 does not exceed the 22 already reached, while 22
// then 21 gives 23. The 300-byte label is cut with its line and still hits the cap; the comment
// line leaves the width alone.
TEST_F(RuleFile, WidthGrowsInFileOrder) {
  auto label = [](int n) { return std::string(n, 'x') + "\t*1\n"; };
  struct Case {
    std::string contents;
    int width;
  } cases[] = {
      {label(5) + label(20), 20},
      {label(21), 22},
      {label(21) + label(22), 22},
      {label(22) + label(21), 23},
      {label(126), 127},
      {label(127), 127},
      {label(300) + label(30), 127},
      {";" + std::string(100, 'x') + "\n", 20},
  };
  for (const Case& c : cases) {
    load(c.contents);
    EXPECT_EQ(width_, c.width);
  }
}

TEST_F(RuleFile, FreeingLeavesTheTableAsBeforeAnyLoad) {
  write_rules(std::string(40, 'x') + "\t*1\nb\t/2\n");
  ASSERT_EQ(load_table_from(program_.c_str()), 0);
  ASSERT_EQ(conversion_table.entry_count, 2);
  conversion_table.menu.count = 2;  // as choose_entry sets it
  free_table();
  EXPECT_EQ(conversion_table.entry_count, 0);
  EXPECT_EQ(conversion_table.menu.count, 0);
  EXPECT_EQ(conversion_table.menu.width, MENU_MIN_WIDTH);
  EXPECT_EQ(conversion_table.label[0], nullptr);
  EXPECT_EQ(conversion_table.rule[1], nullptr);
}

TEST_F(RuleFile, MissingFileLeavesTheTableEmpty) {
  EXPECT_EQ(load_table_from((dir_ + "/absent").c_str()), -1);
  EXPECT_EQ(conversion_table.entry_count, 0);
  EXPECT_EQ(conversion_table.menu.width, MENU_MIN_WIDTH);
}

// Opening a pipe without a writer for reading normally blocks, and /dev/zero has no end, so a
// loader that simply opened and read these would hang the test instead of returning -1.
TEST_F(RuleFile, OnlyARegularFileIsARuleFile) {
  const std::string rule_file = program_ + ".cfg";
  struct Case {
    const char* what;
    bool (*make)(const std::string& path);
  } cases[] = {
      {"a folder", [](const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }},
      {"a pipe without a writer", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }},
      {"a link to an endless device",
       [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.make(rule_file)) << c.what;
    EXPECT_EQ(load_table_from(program_.c_str()), -1) << c.what;
    EXPECT_EQ(conversion_table.entry_count, 0) << c.what;
    EXPECT_EQ(conversion_table.menu.width, MENU_MIN_WIDTH) << c.what;
    // Must succeed, as the next case makes its own object at the same path. For the link this
    // removes the link, not the device.
    ASSERT_EQ(std::remove(rule_file.c_str()), 0) << c.what;
  }
}

// Which file a program reads when its rule file's name is spelt in other
// cases: "cfg" first, "CFG" where no "cfg" file exists, nothing else.
TEST(RuleFileCase, UpperCaseExtensionOnlyWhereTheLowerCaseNameIsAbsent) {
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> files;  // each holds one rule labelled with its own name
    const char* read;                // the file loaded, or null for none
  } cases[] = {
      {"CFG beside EXE", "CONV.EXE", {"CONV.CFG"}, "CONV.CFG"},
      {"CFG beside a name without extension", "vizuzi", {"vizuzi.CFG"}, "vizuzi.CFG"},
      {"cfg first when both exist", "CONV.EXE", {"CONV.CFG", "CONV.cfg"}, "CONV.cfg"},
      {"no other mix of cases", "CONV.EXE", {"CONV.Cfg", "conv.CFG"}, nullptr},
      {"a folder named cfg is not absent", "CONV.EXE", {"CONV.cfg/", "CONV.CFG"}, nullptr},
  };
  for (const Case& c : cases) {
    char dir[] = "/tmp/vizuzi-case-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    for (const std::string& name : c.files) {
      std::string path = std::string(dir) + "/" + name;
      if (name.back() == '/') {
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        continue;
      }
      std::FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      // The label is the file's own name, so the loaded label tells which file was read.
      std::fprintf(f, "%s\t*1\n", name.c_str());
      std::fclose(f);
    }
    conversion_table.entry_count = 0;
    int16_t result = load_table_from((std::string(dir) + "/" + c.program).c_str());
    if (c.read) {
      EXPECT_EQ(result, 0) << c.what;
      ASSERT_EQ(conversion_table.entry_count, 1) << c.what;
      EXPECT_STREQ(conversion_table.label[0], c.read) << c.what;
      EXPECT_EQ(std::string(table_path), std::string(dir) + "/" + c.read) << c.what;
      free_table();
    } else {
      EXPECT_EQ(result, -1) << c.what;
      EXPECT_EQ(conversion_table.entry_count, 0) << c.what;
    }
    // Where no file was to be read, free_table has not run; count and width are put back by hand
    // for the tests that follow.
    conversion_table.entry_count = 0;
    conversion_table.menu.width = MENU_MIN_WIDTH;
    std::filesystem::remove_all(dir);
  }
}

// A dot in a folder name, as in /a.b/, does not start an extension, and "conv.1" keeps its ".1"
// with ".cfg" added after it.
TEST(RuleFileName, ExtensionIsReplacedOrAppended) {
  struct Case {
    const char* program;
    const char* rule_file;
  } cases[] = {
      {"/opt/tools/VIZUZI.EXE", "/opt/tools/VIZUZI.cfg"},
      {"/usr/bin/vizuzi", "/usr/bin/vizuzi.cfg"},
      {"/a.b/vizuzi", "/a.b/vizuzi.cfg"},
      {"./x.bin", "./x.cfg"},
      {"conv.1", "conv.1.cfg"},
  };
  char out[64];
  for (const Case& c : cases) {
    ASSERT_TRUE(rule_file_name(c.program, out, sizeof out));
    EXPECT_STREQ(out, c.rule_file);
  }
  EXPECT_FALSE(rule_file_name("", out, sizeof out));
  // "/usr/bin/vizuzi.cfg" has 19 characters and needs a 20th byte for the terminating zero. With
  // 19 the call fails and leaves an empty string, not a cut path.
  EXPECT_FALSE(rule_file_name("/usr/bin/vizuzi", out, 19));  // needs 20
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(rule_file_name("/usr/bin/vizuzi", out, 20));
}

TEST(RuleFileName, PathTooLongForTheBufferCountsAsNoFile) {
  std::string deep = "/" + std::string(TABLE_PATH_SIZE, 'd');
  EXPECT_EQ(load_table_from(deep.c_str()), -1);
}

}  // namespace
