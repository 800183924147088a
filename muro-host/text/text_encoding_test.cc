/*
 * Checks that a text's encoding is detected, that codeset names map to encodings, and that text
 * converts between UTF-8 and Shift-JIS. Detection takes the text's bytes and two hints, the rule
 * file's encoding and the locale's. Most detection cases set a hint against the expected answer,
 * so a result taken from the wrong source fails.
 */
#include "muro-host/text/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr TextEncoding UTF8 = TextEncoding::UTF8;
constexpr TextEncoding SJIS = TextEncoding::SHIFT_JIS;
// As a locale this gives no answer, so an ASCII text falls through to the rule file's encoding.
constexpr TextEncoding NONE = TextEncoding::UNKNOWN;

const std::string UTF8_TSUBO = "\xE5\x9D\xAA";  // 坪
const std::string SJIS_TSUBO = "\x92\xD8";      // 坪

TEST(TextEncoding, TheTextDecidesThenTheLocaleThenTheRuleFile) {
  struct Case {
    const char* name;
    std::string text;
    // The locale counts only for pure ASCII: "120\n" with Shift-JIS rules and a UTF-8 locale gives
    // UTF-8, but "caf\xE9", valid in neither encoding, skips the locale and takes the rules'
    // encoding.
    TextEncoding rule_file, locale, expected;
  } cases[] = {
      {"UTF-8 text, Shift-JIS rules", "120\n36 " + UTF8_TSUBO + "\n", SJIS, NONE, UTF8},
      {"UTF-8 text, whatever the locale", "120 " + UTF8_TSUBO, SJIS, SJIS, UTF8},
      {"UTF-8 past a long ASCII start", std::string(1000, 'a') + UTF8_TSUBO, SJIS, NONE, UTF8},
      {"Shift-JIS text, UTF-8 rules", "120 " + SJIS_TSUBO + "\n", UTF8, UTF8, SJIS},
      {"Shift-JIS text, Shift-JIS rules", SJIS_TSUBO, SJIS, UTF8, SJIS},
      {"neither encoding: the rules' own", "caf\xE9", UTF8, SJIS, UTF8},
      {"UTF-8 with a C1 control that reads as Shift-JIS", "\xC2\x81\x5B", UTF8, UTF8, SJIS},
      {"ASCII in a UTF-8 locale", "120\n", SJIS, UTF8, UTF8},
      {"ASCII in a Shift-JIS locale", "120\n", UTF8, SJIS, SJIS},
      {"ASCII in the C locale: the rules' own", "120\n", SJIS, NONE, SJIS},
      {"an empty text in the C locale", "", UTF8, NONE, UTF8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decide_text_encoding(c.text, c.rule_file, c.locale), c.expected) << c.name;
}

// The scan for the first byte past ASCII goes many bytes a step: a
// character at any place of a long ASCII text is found all the same.
TEST(TextEncoding, ACharacterPastAsciiIsFoundWhereverItStands) {
  for (std::size_t at = 0; at <= 80; ++at) {
    std::string text(at, '1');
    text += UTF8_TSUBO + std::string(80 - at, '2');
    // A missed character would leave the text looking like ASCII and, with no locale, return the
    // rule file's Shift-JIS.
    EXPECT_EQ(decide_text_encoding(text, SJIS, NONE), UTF8) << "at " << at;
    // Three bytes give way to two at the same place, and the rule file's hint is swapped below so
    // that a miss still shows.
    text.replace(at, UTF8_TSUBO.size(), SJIS_TSUBO);
    EXPECT_EQ(decide_text_encoding(text, UTF8, NONE), SJIS) << "at " << at;
  }
}

TEST(TextEncoding, CodesetNames) {
  for (const char* name : {"UTF-8", "utf8", "Utf_8"}) EXPECT_EQ(codeset_encoding(name), UTF8) << name;
  for (const char* name : {"SHIFT_JIS", "Shift-JIS", "SJIS", "CP932", "WINDOWS-31J"})
    EXPECT_EQ(codeset_encoding(name), SJIS) << name;
  // A real codeset that is neither of the two, such as EUC-JP, must give UNKNOWN and not a near
  // guess.
  for (const char* name : {"ANSI_X3.4-1968", "ISO-8859-1", "EUC-JP", ""})
    EXPECT_EQ(codeset_encoding(name), NONE) << name;
}

TEST(TextEncoding, ConvertsCharacterForCharacterOrNamesWhatHasNoCounterpart) {
  std::string out, bad;
  ASSERT_TRUE(convert_text("%.2f " + SJIS_TSUBO + " \\~", SJIS, UTF8, &out, &bad));
  EXPECT_EQ(out, "%.2f " + UTF8_TSUBO + " \\~");  // code page 932 keeps the backslash and the tilde
  // Source and destination are the same string here, so the result must not depend on their being
  // separate.
  ASSERT_TRUE(convert_text(out, UTF8, SJIS, &out, &bad));
  EXPECT_EQ(out, "%.2f " + SJIS_TSUBO + " \\~");
  ASSERT_TRUE(convert_text("\xB6\xC5", SJIS, UTF8, &out, &bad));  // half-width katakana: one byte each, three in UTF-8
  EXPECT_EQ(out, "\xEF\xBD\xB6\xEF\xBE\x85");

  struct Refused {
    std::string text;
    TextEncoding from, to;
    // A valid character with no counterpart is reported whole in quotes; a malformed sequence by
    // its first byte in hex, so E5 9D cut short gives 0xE5.
    const char* bad;
  } refused[] = {
      {"%.2f \xE2\x82\xAC", UTF8, SJIS, "\"\xE2\x82\xAC\""},       // €
      {"\xF0\x9F\x98\x80 %g", UTF8, SJIS, "\"\xF0\x9F\x98\x80\""},  // an emoji
      {"%g \x81", SJIS, UTF8, "byte 0x81"},                         // a character cut short
      {"%g \xE5\x9D", UTF8, SJIS, "byte 0xE5"},
  };
  for (const Refused& r : refused) {
    EXPECT_FALSE(convert_text(r.text, r.from, r.to, &out, &bad)) << r.bad;
    EXPECT_EQ(bad, r.bad);
  }
}

}  // namespace
