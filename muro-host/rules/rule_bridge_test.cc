#include "muro-host/rules/rule_bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "muro-host/rules/staged_program.h"
#include "testing/run_program.h"

namespace {

// The rules that vizuzi loads from `contents`, staged beside it as a copy.
LoadedRules loaded_from(const TempDir& dir, const std::string& contents) {
  StagedProgram staged;
  std::vector<std::string> notes;
  std::string err;
  LoadedRules loaded;
  EXPECT_TRUE(stage_program(bin_dir() + "/vizuzi", dir.file("none.cfg"), {{dir.path}}, &staged, &notes, &err,
                            &contents))
      << err;
  EXPECT_TRUE(load_rules_of(staged.program, &loaded));
  unstage_program(&staged);
  return loaded;
}

// vizuzi loads from the copy what it loads from the file, converted: the
// same rules in the same places, however each line was written.
TEST(RuleBridge, TheCopyLoadsAsTheFileDoesInTheOtherEncoding) {
  TempDir dir;
  const std::string file =
      "; a comment\n"
      "cm → inch\t/2.54\t\t%.2f インチ\tand more\r\n"
      "スペース  *2  %g\n"     // no tab: the whole line is label and operation
      "\t*3\n"                 // an empty label
      "ラベル\t\n"             // no operation, no format
      "ラベル\t\t\t%.1f\n"     // the format taken for the operation
      "x\tx\n";
  LoadedRules utf8 = loaded_from(dir, file);
  ASSERT_EQ(utf8.rules.size(), 6u);
  ASSERT_EQ(utf8.encoding, TextEncoding::UTF8);
  RuleBridge bridge = bridge_rules(utf8, TextEncoding::SHIFT_JIS);
  EXPECT_TRUE(bridge.uncarried.empty());
  LoadedRules sjis = loaded_from(dir, bridge.contents);
  ASSERT_EQ(sjis.rules.size(), utf8.rules.size());
  EXPECT_EQ(sjis.encoding, TextEncoding::SHIFT_JIS);
  for (std::size_t i = 0; i < utf8.rules.size(); ++i) {
    SCOPED_TRACE(utf8.rules[i].label);
    EXPECT_EQ(text_to_utf8(sjis.rules[i].label, TextEncoding::SHIFT_JIS), utf8.rules[i].label);
    EXPECT_EQ(text_to_utf8(sjis.rules[i].operation, TextEncoding::SHIFT_JIS), utf8.rules[i].operation);
    EXPECT_EQ(text_to_utf8(sjis.rules[i].format, TextEncoding::SHIFT_JIS), utf8.rules[i].format);
  }
}

TEST(RuleBridge, OnlyRulesInTheOtherEncodingAreCarriedOver) {
  constexpr TextEncoding ASCII = TextEncoding::ASCII, UTF8 = TextEncoding::UTF8, SJIS = TextEncoding::SHIFT_JIS,
                         NEITHER = TextEncoding::UNKNOWN;
  struct Case {
    TextEncoding rule_file, text;
    bool needed;
  } cases[] = {
      {ASCII, UTF8, false},  {ASCII, SJIS, false}, {UTF8, UTF8, false},   {SJIS, SJIS, false},
      {UTF8, SJIS, true},    {SJIS, UTF8, true},   {NEITHER, UTF8, false}, {NEITHER, SJIS, false},
      {UTF8, NEITHER, false}, {SJIS, ASCII, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bridge_needed(c.rule_file, c.text), c.needed)
        << encoding_name(c.rule_file) << " rules, " << encoding_name(c.text) << " text";
}

// A rule that cannot be carried over keeps its place, its label carried as
// far as it goes, and prints a word that says so.
TEST(RuleBridge, AnUncarriedRuleKeepsItsPlace) {
  TempDir dir;
  LoadedRules utf8 = loaded_from(dir, "€ → 円\t/0.006\t%.0f €\ncm → inch\t/2.54\t%.2f in\n");
  RuleBridge bridge = bridge_rules(utf8, TextEncoding::SHIFT_JIS);
  ASSERT_EQ(bridge.uncarried.size(), 1u);
  EXPECT_EQ(bridge.uncarried[0].number, 1);
  EXPECT_EQ(bridge.uncarried[0].label, "€ → 円");
  EXPECT_EQ(uncarried_rule(bridge, 2), nullptr);
  LoadedRules sjis = loaded_from(dir, bridge.contents);
  ASSERT_EQ(sjis.rules.size(), 2u);
  EXPECT_EQ(text_to_utf8(sjis.rules[0].label, TextEncoding::SHIFT_JIS), "? → 円");
  EXPECT_EQ(sjis.rules[0].operation, "=");
  EXPECT_EQ(sjis.rules[0].format, "(cannot be carried over to Shift-JIS)");
  EXPECT_EQ(sjis.rules[1].format, "%.2f in");
}

}  // namespace
