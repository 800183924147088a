#include "muro-host/text/host_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
      "\x8A\xB7\x8E\x5A 12\r\n\x82\x50\x82\x51\n",  // Shift-JIS passes through
      "ends in CR\r",
      "120\r45.5\r\r1,250\rnote",
      "\r\r",
  };
  for (const std::string& bytes : cases) {
    HostText text;
    std::string err;
    ASSERT_TRUE(text_from_bytes(&text, bytes, "t", &err)) << err;
    EXPECT_EQ(text_bytes(text), bytes);
    EXPECT_FALSE(text_changed(text));
  }
}

TEST(HostText, LinesAreSplitWithoutTheirEndings) {
  struct Case {
    const char* bytes;
    std::vector<std::string> lines;
    std::vector<LineEnding> endings;
  } cases[] = {
      {"12\r\n\nx\nlast", {"12", "", "x", "last"},
       {ENDING_CRLF, ENDING_LF, ENDING_LF, ENDING_NONE}},
      // No LF anywhere: CR breaks the lines.
      {"120\r\r45.5\rnote", {"120", "", "45.5", "note"},
       {ENDING_CR, ENDING_CR, ENDING_CR, ENDING_NONE}},
      {"1,250\r", {"1,250"}, {ENDING_CR}},
  };
  for (const Case& c : cases) {
    HostText text;
    std::string err;
    ASSERT_TRUE(text_from_bytes(&text, c.bytes, "t", &err)) << err;
    ASSERT_EQ(line_count(text), c.lines.size()) << c.bytes;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(line_of(text, i), c.lines[i]) << c.bytes;
      EXPECT_EQ(text.lines[i].ending, c.endings[i]) << c.bytes;
    }
  }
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
  EXPECT_TRUE(text_changed(text));
  EXPECT_EQ(text_bytes(text), "2.000000\r\n2\n6.000000");
  EXPECT_EQ(text.original, "1\r\n2\n3");  // kept for a run that must give the input back

  ASSERT_TRUE(text_from_bytes(&text, "1\r2\r", "t", &err)) << err;
  text_put_line(&text, 2, "4.000000", 8);
  EXPECT_EQ(text_bytes(text), "1\r4.000000\r");
}

TEST(HostText, RewritingALineWithItsOwnTextIsNoChange) {
  HostText text;
  std::string err;
  ASSERT_TRUE(text_from_bytes(&text, "1.5\nx\n", "t", &err)) << err;
  text_put_line(&text, 1, "1.5", 3);
  EXPECT_FALSE(text_changed(text));
  text_put_line(&text, 2, "", 0);
  EXPECT_TRUE(text_changed(text));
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

// A pass in line order leaves what it rewrote in one piece, the few short
// lines it left alone in between copied along; the text, what counts as
// changed and the lines as read stay as they would be. A long line or a
// long run of lines left alone, or lines rewritten out of order, are not
// copied: the store would take more than a piece saves.
TEST(HostText, RewritingInLineOrderLeavesOnePiece) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<long> puts;
    std::string after;
    int pieces;
  } cases[] = {
      {"in order", "h\n1\nx\n2\r\ny\nz\n3\nt", {2, 4, 7}, "h\n10\nx\n20\r\ny\nz\n30\nt", 3},
      {"out of order", "h\n1\nx\n2\r\ny\nz\n3\nt", {7, 4, 2}, "h\n10\nx\n20\r\ny\nz\n30\nt", 7},
      {"a long run between", "1\n" + std::string(2047, 'x') + "\n" + std::string(2047, 'y') + "\nz\n2\n", {1, 5},
       "10\n" + std::string(2047, 'x') + "\n" + std::string(2047, 'y') + "\nz\n20\n", 3},
      {"one long line between", "1\n" + std::string(2047, 'x') + "\n2\n", {1, 3},
       "10\n" + std::string(2047, 'x') + "\n20\n", 3},
  };
  for (const Case& c : cases) {
    HostText text;
    std::string err;
    ASSERT_TRUE(text_from_bytes(&text, c.bytes, "t", &err)) << err;
    for (long line : c.puts) {
      std::string now = line_of(text, static_cast<std::size_t>(line - 1)) + "0";
      text_put_line(&text, line, now.data(), now.size());
    }
    EXPECT_EQ(text_bytes(text), c.after) << c.name;
    int pieces = 0;
    for_each_piece(text, [&](const char*, std::size_t) { ++pieces; });
    EXPECT_EQ(pieces, c.pieces) << c.name;
    EXPECT_EQ(text.lines_differing, c.puts.size()) << c.name;
    EXPECT_FALSE(text.recount) << c.name;
  }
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
      // In a text without LF the line numbers count CRs.
      {std::string("a\rb\rc\0d\r", 8), false, "notes.txt:3: holds a zero byte"},
      {"a\r" + longest + "y\r", false, "notes.txt:2: line of 2048 bytes is too long"},
      // Kept inside its line, a lone CR among LF line breaks would hide the
      // lines after it from the program.
      {"1\n2\r3\n", false, "notes.txt:2: holds a lone CR among LF line breaks"},
      {"120\r45.5\rnote\n", false, "notes.txt:1: holds a lone CR among LF line breaks"},
      {"1\r\n2\r\r\n", false, "notes.txt:2: holds a lone CR among LF line breaks"},
      {"1\n2\r", false, "notes.txt:2: holds a lone CR among LF line breaks"},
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
