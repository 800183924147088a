#include "muro-host/text/locale_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(Encoding, ShiftJisAndUtf8BothShowInAUtf8Locale) {
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  struct Case {
    std::string text;
    TextEncoding encoding;
    const char* shown;
  } cases[] = {
      {"\x8A\xB7\x8E\x5A\xCA\xDF\xC0\xB0\xDD", TextEncoding::SHIFT_JIS, "換算ﾊﾟﾀｰﾝ"},
      {"\x8A\xB7\x8E\x5A\xCA\xDF\xC0\xB0\xDD", TextEncoding::UNKNOWN, "換算ﾊﾟﾀｰﾝ"},  // not UTF-8
      {"cm \x81\xA8 inch", TextEncoding::SHIFT_JIS, "cm → inch"},
      {"cm → inch", TextEncoding::UTF8, "cm → inch"},
      {"換算ﾊﾟﾀｰﾝ", TextEncoding::UNKNOWN, "換算ﾊﾟﾀｰﾝ"},
      {"", TextEncoding::SHIFT_JIS, ""},
      // What is no character shows as one U+FFFD, and the rest still shows.
      {"a\x80" "b", TextEncoding::SHIFT_JIS, "a\uFFFDb"},
      {"ends in a lead byte \x82", TextEncoding::SHIFT_JIS, "ends in a lead byte \uFFFD"},
      {"a\xFF" "b", TextEncoding::UTF8, "a\uFFFDb"},
      // Controls come out as escapes, a Shift-JIS half-width katakana
      // before a lead byte as the characters they are.
      {"t\x1B]2;x\x07 \x1B[2J\x7F", TextEncoding::ASCII, "t\\x1B]2;x\\x07 \\x1B[2J\\x7F"},
      {"a\xC2\x9B" "2J", TextEncoding::UTF8, "a\\xC2\\x9B2J"},
      {"\xC2\x81\x5B \x1B", TextEncoding::SHIFT_JIS, "ﾂー \\x1B"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_locale_text(c.text, c.encoding), c.shown) << c.shown;
}

// A locale that cannot show a character gets one '?' for it.
TEST(Encoding, AnAsciiLocaleShowsAQuestionMarkACharacter) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  EXPECT_EQ(to_locale_text("cm \x81\xA8 inch", TextEncoding::SHIFT_JIS), "cm ? inch");
  EXPECT_EQ(to_locale_text("\xE6\x8F\x9B\xE7\xAE\x97 x", TextEncoding::UTF8), "?? x");
  EXPECT_EQ(to_locale_text("a\x80" "b", TextEncoding::SHIFT_JIS), "a?b");
  // A C1 control is escaped while it is still UTF-8, not taken as a '?'.
  EXPECT_EQ(to_locale_text("\xC2\x9B" "2J\x1B", TextEncoding::UTF8), "\\xC2\\x9B2J\\x1B");
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
}

TEST(Encoding, ShownColumnsFollowTheTerminalsWidths) {
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  struct Case {
    const char* text;
    std::size_t columns;
  } cases[] = {
      {"", 0},
      {"cm \u2192 inch", 9},    // the arrow: two Shift-JIS bytes, one column
      {"\u63db\u7b97", 4},      // wide kanji
      {"\uff8a\uff9f", 2},      // half-width katakana
      {"a\xff" "b", 3},         // a byte that is no character
  };
  for (const Case& c : cases) EXPECT_EQ(locale_text_columns(c.text), c.columns) << c.text;
}

TEST(Encoding, AFittedStartEndsOnAWholeCharacter) {
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  const std::string label = "ab\u63db\uff8a\uff9f";  // 2 ASCII, 1 wide kanji (3 bytes), 2 half-width (3 each)
  struct Case {
    std::size_t columns, bytes;
  } cases[] = {{0, 0}, {2, 2}, {3, 2}, {4, 5}, {5, 8}, {6, 11}, {20, 11}};
  for (const Case& c : cases) EXPECT_EQ(locale_fit_columns(label, c.columns), c.bytes) << c.columns;
}

}  // namespace
