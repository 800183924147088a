#include "muro-host/menu/encoding.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

std::string shown(const std::string& sjis) { return to_locale_text(sjis.data(), sjis.size()); }

// The converter follows the locale of the process's first conversion, so
// this program converts to UTF-8 only.
TEST(Encoding, ShiftJisBecomesUtf8InAUtf8Locale) {
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  EXPECT_EQ(shown("\x8A\xB7\x8E\x5A\xCA\xDF\xC0\xB0\xDD"), "換算ﾊﾟﾀｰﾝ");
  EXPECT_EQ(shown("cm \x81\xA8 inch"), "cm → inch");
  EXPECT_EQ(shown("\x82\x50\x82\x4F\x81\x93"), "１０％");
  EXPECT_EQ(shown(""), "");
  // What is not Shift-JIS shows as one '?' a character, and the rest still shows.
  EXPECT_EQ(shown("a\x80" "b"), "a?b");
  EXPECT_EQ(shown("a\x85\x40" "b"), "a?b");
  EXPECT_EQ(shown("ends in a lead byte \x82"), "ends in a lead byte ?");
}

TEST(Encoding, RuleTextsInEitherEncoding) {
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  struct Case {
    const char* text;
    TextEncoding encoding;
    const char* shown;
  } cases[] = {
      {"cm \x81\xA8 inch", TextEncoding::SHIFT_JIS, "cm → inch"},
      {"cm \xE2\x86\x92 inch", TextEncoding::UTF8, "cm → inch"},
      {"%.0f\x89\x7E", TextEncoding::UNKNOWN, "%.0f円"},  // not UTF-8: Shift-JIS
      {"%.0f\xE5\x86\x86", TextEncoding::UNKNOWN, "%.0f円"},
      {"47.24 in", TextEncoding::ASCII, "47.24 in"},
      {"a\x80" "b", TextEncoding::SHIFT_JIS, "a\uFFFD" "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(rule_text_to_locale(c.text, c.encoding), c.shown) << c.text;
}

TEST(Encoding, FitsWholeCharactersIntoColumns) {
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  const std::string label = "ab\u63db\uff8a\u2192";  // 2 ASCII, a wide kanji, a half-width kana, an arrow
  struct Case {
    std::size_t columns, bytes;
  } cases[] = {{0, 0}, {2, 2}, {3, 2}, {4, 5}, {5, 8}, {6, 11}, {20, 11}};
  for (const Case& c : cases) EXPECT_EQ(locale_text_fit(label, c.columns), c.bytes) << c.columns;
  EXPECT_TRUE(sjis_lead_byte(0x81));
  EXPECT_TRUE(sjis_lead_byte(0xFC));
  EXPECT_FALSE(sjis_lead_byte(0xA0));
  EXPECT_FALSE(sjis_lead_byte(0xDF));  // half-width katakana are single bytes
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

}  // namespace
