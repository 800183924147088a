#include "muro-host/base/control_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ControlEscape, ControlsBecomeEscapesAndEveryOtherCharacterStays) {
  struct Case {
    std::string text;
    std::string shown;
    bool controls;  // beyond tabs
  } cases[] = {
      {"cm to inch", "cm to inch", false},
      {"", "", false},
      {"\x1B]2;pwned\x07", "\\x1B]2;pwned\\x07", true},
      {"\x1B[2J", "\\x1B[2J", true},
      {"a\tb", "a\\tb", false},
      {std::string("\x00\x01\x1F\x7F", 4), "\\x00\\x01\\x1F\\x7F", true},
      {"\r\n", "\\x0D\\x0A", true},
      // C1 controls in UTF-8, the first and the last, and CSI.
      {"\xC2\x80-\xC2\x9B" "2J-\xC2\x9F", "\\xC2\\x80-\\xC2\\x9B2J-\\xC2\\x9F", true},
      // The characters right beside them stay: U+00A0, U+00E9, U+0100.
      {"\xC2\xA0\xC3\xA9\xC4\x80", "\xC2\xA0\xC3\xA9\xC4\x80", false},
      {"換算ﾊﾟﾀｰﾝ → マイル", "換算ﾊﾟﾀｰﾝ → マイル", false},
      // Shift-JIS bytes whose second byte is a C0 or C1 value in other
      // encodings (ソ is 83 5C, ー is 81 5B) and a lone C2 at the end.
      {"\x83\x5C\x81\x5B\x83\x7D", "\x83\x5C\x81\x5B\x83\x7D", false},
      {"a\xC2", "a\xC2", false},
      {"back\\slash", "back\\slash", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escape_controls(c.text), c.shown) << c.shown;
    EXPECT_EQ(holds_controls(c.text), c.controls) << c.shown;
  }
  EXPECT_EQ(escape_controls("a\\b\t\x1B", Backslash::ESCAPED), "a\\\\b\\t\\x1B");
  EXPECT_FALSE(holds_controls("%.1f\tkg"));
  EXPECT_TRUE(holds_controls("%.1f\t\x1B"));
}

}  // namespace
