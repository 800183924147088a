/*
 * Checks how bytes are told apart as ASCII, UTF-8 or Shift-JIS, first for a single string and then
 * for the texts of a rule file together, how a text is shown in UTF-8, and how an encoding is
 * looked up by name. Every test walks a table of cases and adds the case's name to a failure. The
 * expectations are non-fatal, so one run reports each case that fails. The constants are shared
 * between tables, and several of them read in both encodings.
 */
#include "muro-host/text/rule_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// UTF-8 and Shift-JIS spellings used below.
const std::string UTF8_ARROW = "\xE2\x86\x92";               // → : not Shift-JIS (ends in a lead byte)
// As Shift-JIS the six bytes split into E6 97, A5, E6 9C, AC: two double-byte characters, each
// followed by a half-width katakana.
const std::string UTF8_NIHON = "\xE6\x97\xA5\xE6\x9C\xAC";   // 日本: also reads as Shift-JIS
// 8A is a continuation byte in UTF-8, so that reading fails at the very first byte.
const std::string SJIS_TITLE = "\x8A\xB7\x8E\x5A\xCA\xDF\xC0\xB0\xDD";  // 換算ﾊﾟﾀｰﾝ: not UTF-8
const std::string SJIS_TESU = "\xC3\xBD";                    // ﾃｽ: also reads as UTF-8 (ý)
// As UTF-8 this is C2 81, then 5B, an ASCII bracket; as Shift-JIS it is C2, then 81 5B. Both are
// valid, so the C1 rule in counts_as_utf8 settles it.
const std::string SJIS_TSUU = "\xC2\x81\x5B";                // ﾂー: reads as UTF-8 too, with the C1 control U+0081
const std::string FFFD = "\xEF\xBF\xBD";

TEST(RuleEncoding, WhichEncodingsReadABytestring) {
  struct Case {
    const char* name;
    // The case with a zero byte passes its length of 5; built from the pointer alone, the string
    // would end after "cm".
    std::string bytes;
    // Plain validity, without the C1 rule. ED A0 80 fails both ways: UTF-8 allows at most 9F after
    // ED, while Shift-JIS takes ED A0 as a pair and stops at 80.
    bool ascii, utf8, sjis;
  } cases[] = {
      {"empty", "", true, true, true},
      {"ASCII, a zero byte included", std::string("cm\0in", 5), true, true, true},
      {"UTF-8 only", "cm " + UTF8_ARROW + " in", false, true, false},
      {"UTF-8 kanji that pass as Shift-JIS", UTF8_NIHON, false, true, true},
      {"UTF-8 of four bytes", "\xF0\x9F\x98\x80", false, true, true},
      {"Shift-JIS only", SJIS_TITLE, false, false, true},
      {"half-width katakana that pass as UTF-8", SJIS_TESU, false, true, true},
      {"Shift-JIS ideographic space", "\x81\x40", false, false, true},
      {"Latin-1", "caf\xE9", false, false, false},
      {"0x80 alone", "\x80", false, false, false},
      {"0xA0 alone", "\xA0", false, false, false},
      {"0xFD alone", "\xFD", false, false, false},
      {"lead byte before a byte that is no trail", "\x81\x7F", false, false, false},
      {"UTF-8 overlong slash (reads as two katakana)", "\xC0\xAF", false, false, true},
      {"UTF-8 surrogate", "\xED\xA0\x80", false, false, false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, false, false},
      {"UTF-8 cut short", "\xE2\x86", false, false, true},
  };
  for (const Case& c : cases) {
    EncodingFit fit = encoding_fit(c.bytes);
    EXPECT_EQ(fit.ascii, c.ascii) << c.name;
    EXPECT_EQ(fit.utf8, c.utf8) << c.name;
    EXPECT_EQ(fit.shift_jis, c.sjis) << c.name;
  }
  // 81 and FC are the outer ends of the lead ranges; A0 and DF are the ends of the gap between
  // them.
  EXPECT_TRUE(sjis_lead_byte(0x81));
  EXPECT_TRUE(sjis_lead_byte(0xFC));
  EXPECT_FALSE(sjis_lead_byte(0xA0));
  EXPECT_FALSE(sjis_lead_byte(0xDF));  // half-width katakana are single bytes
}

TEST(RuleEncoding, AWholeFileIsDecidedFromAllItsTexts) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    // With no texts nothing clears the three flags, hence ASCII. UNKNOWN does not need one text
    // that fails both: the arrow rules out Shift-JIS and 81 40 rules out UTF-8.
    TextEncoding expected;
  } cases[] = {
      {"no texts", {}, TextEncoding::ASCII},
      {"ASCII only", {"cm to inch", "%.2f in"}, TextEncoding::ASCII},
      {"UTF-8 wins where Shift-JIS also reads", {UTF8_NIHON, "%.2f"}, TextEncoding::UTF8},
      {"a katakana pair that reads as UTF-8 as well", {SJIS_TESU}, TextEncoding::UTF8},
      {"a half-width katakana before a lead byte, a C1 control in UTF-8", {SJIS_TSUU, "%g"}, TextEncoding::SHIFT_JIS},
      {"a C1 control in bytes that are no Shift-JIS", {"\xC2\x9B" "2J"}, TextEncoding::UTF8},
      {"one text that is not UTF-8 makes it Shift-JIS", {UTF8_NIHON, SJIS_TITLE}, TextEncoding::SHIFT_JIS},
      {"Shift-JIS", {SJIS_TITLE, "%.1f \x83\x8D"}, TextEncoding::SHIFT_JIS},
      {"each text in another encoding", {UTF8_ARROW, "\x81\x40"}, TextEncoding::UNKNOWN},
      {"Latin-1", {"caf\xE9"}, TextEncoding::UNKNOWN},
  };
  for (const Case& c : cases) {
    // The views point into c.texts, which outlives the call.
    std::vector<std::string_view> views(c.texts.begin(), c.texts.end());
    EXPECT_EQ(decide_rule_encoding(views), c.expected) << c.name;
  }
}

TEST(RuleEncoding, TextsShowInUtf8AndNoByteVanishes) {
  struct Case {
    const char* name;
    // Literals such as "a\x80" "b" are split because b is a hex digit and would be read as part of
    // the escape.
    std::string text;
    TextEncoding encoding;
    // A bad byte is consumed alone, so 81 before "!" leaves the "!" standing, and E2 86 cut short
    // gives two U+FFFD. The unassigned pair 85 40 is one whole character and gives one.
    std::string shown;
  } cases[] = {
      {"Shift-JIS title", SJIS_TITLE, TextEncoding::SHIFT_JIS, "換算ﾊﾟﾀｰﾝ"},
      {"Shift-JIS arrow among ASCII", "cm \x81\xA8 inch", TextEncoding::SHIFT_JIS, "cm → inch"},
      {"byte that starts no Shift-JIS character", "a\x80" "b", TextEncoding::SHIFT_JIS, "a" + FFFD + "b"},
      {"character that code page 932 does not assign", "a\x85\x40" "b", TextEncoding::SHIFT_JIS,
       "a" + FFFD + "b"},
      {"lead byte before a byte that is no trail", "\x81!", TextEncoding::SHIFT_JIS, FFFD + "!"},
      {"lead byte at the end", "x\x82", TextEncoding::SHIFT_JIS, "x" + FFFD},
      {"UTF-8 as it is", "cm " + UTF8_ARROW + " in", TextEncoding::UTF8, "cm → in"},
      {"byte that starts no UTF-8 character", "a\xFF" "b", TextEncoding::UTF8, "a" + FFFD + "b"},
      {"UTF-8 cut short", "\xE2\x86", TextEncoding::UTF8, FFFD + FFFD},
      {"ASCII", "%.2f in", TextEncoding::ASCII, "%.2f in"},
      {"unknown file, UTF-8 text", UTF8_ARROW, TextEncoding::UNKNOWN, "→"},
      {"unknown file, Shift-JIS text", SJIS_TITLE, TextEncoding::UNKNOWN, "換算ﾊﾟﾀｰﾝ"},
      {"unknown file, Shift-JIS that reads as UTF-8 with a C1 control", SJIS_TSUU, TextEncoding::UNKNOWN, "ﾂー"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_to_utf8(c.text, c.encoding), c.shown) << c.name;
}

TEST(RuleEncoding, EncodingNames) {
  struct Case {
    const char* name;
    // The whole name must match once its ASCII letters are lowered, so a trailing space or a
    // missing separator gives nothing; codeset_encoding, which drops dashes and underscores, would
    // take "shiftjis".
    std::optional<TextEncoding> expected;
  } cases[] = {
      {"utf-8", TextEncoding::UTF8},     {"UTF8", TextEncoding::UTF8},
      {"Shift-JIS", TextEncoding::SHIFT_JIS}, {"shift_jis", TextEncoding::SHIFT_JIS},
      {"SJIS", TextEncoding::SHIFT_JIS}, {"cp932", TextEncoding::SHIFT_JIS},
      {"", std::nullopt},                {"latin1", std::nullopt},
      {"utf-8 ", std::nullopt},          {"shiftjis", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(encoding_from_name(c.name), c.expected) << c.name;
}

}  // namespace
