/*
 * Pins down which lines count as numeric and which of them becomes the sample, with the cursor in
 * and out of a block and in texts that have no numeric line.
 */
#include "muro-host/menu/sample_line.h"

#include <gtest/gtest.h>

#include <cstring>

#include "convert/line_range.h"

namespace {

// Leading spaces are skipped but a tab is not; then a digit or a minus decides, even a minus
// alone, whatever follows it.
TEST(SampleLine, NumericLikeTheProgramsPass) {
  struct Case {
    const char* text;
    bool numeric;
  } cases[] = {{"120", true},  {"   -3 pieces", true}, {"2026-12-21", true}, {"-", true},
               {"+7", false},  {"\t12", false},        {"note 5", false},    {"", false},
               {"   ", false}, {".5", false}};
  for (const Case& c : cases)
    EXPECT_EQ(is_numeric_line(c.text, std::strlen(c.text)), c.numeric) << '"' << c.text << '"';
}

TEST(SampleLine, CursorLineFirstThenTheFirstNumericLineOfTheRange) {
  // Lines: 1 "title", 2 "120", 3 "note", 4 "  45 cm", 5 "-3", 6 "end".
  const char* bytes = "title\n120\nnote\n  45 cm\n-3\nend\n";
  struct Case {
    const char* what;
    EditorView view;
    int cursor;
    int line;
    const char* text;
  } cases[] = {
      {"numeric cursor line", {}, 4, 4, "  45 cm"},
      {"cursor on a heading", {}, 3, 2, "120"},
      {"cursor past the end of the text", {}, 9, 2, "120"},
      {"block: first numeric line in it", {1, true, 3, 6, false}, 1, 4, "  45 cm"},
      {"block: cursor inside it", {5, true, 3, 6, false}, 5, 5, "-3"},
      {"block given backwards", {1, true, 6, 4, false}, 1, 4, "  45 cm"},
      {"block without a numeric line", {1, true, 6, 6, false}, 1, 0, ""},
      {"block past the end", {1, true, 6, 40, false}, 1, 0, ""},
      {"block that follows the cursor", {1, true, 6, 1, true}, 5, 5, "-3"},
  };
  HostText text;
  std::string err;
  ASSERT_TRUE(text_from_bytes(&text, bytes, "t", &err)) << err;
  for (const Case& c : cases) {
    PreviewSample sample = choose_sample(text, c.view, c.cursor);
    EXPECT_EQ(sample.line, c.line) << c.what;
    EXPECT_EQ(sample.text, c.text) << c.what;
  }
}

TEST(SampleLine, NoneInATextWithoutNumbers) {
  for (const char* bytes : {"", "a\nb\n", "\n\n"}) {
    HostText text;
    std::string err;
    ASSERT_TRUE(text_from_bytes(&text, bytes, "t", &err)) << err;
    EXPECT_EQ(choose_sample(text, EditorView{}, 1).line, 0) << bytes;
  }
}

}  // namespace
