#include "muro-host/text/host_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::string line_of(const HostText& text, std::size_t index) {
  const HostLine& line = text.lines[index];
  return std::string(line_text(text, line), line.length);
}

TEST(HostText, EndingsAndBytesComeBackAsTheyWere) {
  const std::string cases[] = {
      "",
      "one line without a break",
      "a\nb\n",
      "a\r\nb\r\n",
      "mixed\r\nends\nhere",
      "\n\n\n",
      "lone\rCR stays in the text\n",
      "\x8A\xB7\x8E\x5A 12\r\n\x82\x50\x82\x51\n",  // Shift-JIS passes through
      "ends in CR\r",
  };
  for (const std::string& bytes : cases) {
    HostText text;
    std::string err;
    ASSERT_TRUE(text_from_bytes(&text, bytes, "t", &err)) << err;
    EXPECT_EQ(text_bytes(text), bytes);
    EXPECT_FALSE(text.changed);
  }
}

TEST(HostText, LinesAreSplitWithoutTheirEndings) {
  HostText text;
  std::string err;
  ASSERT_TRUE(text_from_bytes(&text, "12\r\n\nx\ry\nlast", "t", &err)) << err;
  ASSERT_EQ(line_count(text), 4u);
  EXPECT_EQ(line_of(text, 0), "12");
  EXPECT_EQ(line_of(text, 1), "");
  EXPECT_EQ(line_of(text, 2), "x\ry");
  EXPECT_EQ(line_of(text, 3), "last");
  EXPECT_EQ(text.lines[0].ending, ENDING_CRLF);
  EXPECT_EQ(text.lines[1].ending, ENDING_LF);
  EXPECT_EQ(text.lines[3].ending, ENDING_NONE);
}

TEST(HostText, PutLineKeepsEachLinesEnding) {
  HostText text;
  std::string err;
  ASSERT_TRUE(text_from_bytes(&text, "1\r\n2\n3", "t", &err)) << err;
  text_put_line(&text, 1, "2.000000", 8);
  text_put_line(&text, 3, "6.000000", 8);
  text_put_line(&text, 0, "outside", 7);
  text_put_line(&text, 4, "outside", 7);
  text_put_line(&text, -1, "outside", 7);
  EXPECT_TRUE(text.changed);
  EXPECT_EQ(text_bytes(text), "2.000000\r\n2\n6.000000");
  EXPECT_EQ(text.original, "1\r\n2\n3");  // kept for a run that must give the input back
}

TEST(HostText, RewritingALineWithItsOwnTextIsNoChange) {
  HostText text;
  std::string err;
  ASSERT_TRUE(text_from_bytes(&text, "1.5\nx\n", "t", &err)) << err;
  text_put_line(&text, 1, "1.5", 3);
  EXPECT_FALSE(text.changed);
  text_put_line(&text, 2, "", 0);
  EXPECT_TRUE(text.changed);
  EXPECT_EQ(text_bytes(text), "1.5\n\n");
}

// A program that rewrites the same lines again and again: the store of
// rewritten texts stays near the size of the texts in use, and every line
// keeps its last text.
TEST(HostText, RewritingOverAndOverKeepsTheEditStoreSmall) {
  HostText text;
  std::string err;
  ASSERT_TRUE(text_from_bytes(&text, "a\nb\nc\n", "t", &err)) << err;
  const std::string wide(LINE_TEXT_MAX, 'w');
  std::size_t largest = 0;
  for (int round = 0; round < 20000; ++round) {
    text_put_line(&text, 1, wide.data(), wide.size() - round % 2);
    text_put_line(&text, 3, round % 2 ? "odd" : "even", round % 2 ? 3 : 4);
    largest = std::max(largest, text.edits.size());
  }
  EXPECT_LT(largest, 200000u);
  EXPECT_EQ(text_bytes(text), wide.substr(0, LINE_TEXT_MAX - 1) + "\nb\nodd\n");
}

TEST(HostText, LimitsNameTheFileAndLine) {
  std::string longest(LINE_TEXT_MAX, 'x');
  std::string many;
  for (std::size_t i = 0; i < HOST_LINES_MAX; ++i) many += "1\n";
  struct Case {
    std::string bytes;
    bool fits;
    const char* says;
  } cases[] = {
      {"a\n" + longest + "\r\n", true, ""},  // the CR LF is not part of the text
      {"a\nb\n" + longest + "y\n", false, "notes.txt:3: line of 2048 bytes is too long"},
      {many, true, ""},
      {many + "x", false, "notes.txt:32768: too many lines"},
      {std::string("a\nb\nc\0d\n", 8), false, "notes.txt:3: holds a zero byte"},
  };
  for (const Case& c : cases) {
    HostText text;
    std::string err;
    EXPECT_EQ(text_from_bytes(&text, c.bytes, "notes.txt", &err), c.fits) << c.says;
    if (!c.fits) {
      EXPECT_EQ(err.rfind(c.says, 0), 0u) << "got: " << err;
    }
  }
}

}  // namespace
