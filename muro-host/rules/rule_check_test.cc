/*
 * Runs check_rules on rule files written as string literals and compares its answer with the
 * problems expected for each. Most tests are tables: a row holds a name for the failure text, the
 * bytes of a file and the expected result, and a loop feeds each row through the check, with
 * expect_problems comparing lines and wording. That helper drops notes, which have a test of their
 * own, while the table of files without problems counts them too. The last three tests turn to
 * large inputs and to the text that format_rule_problems makes.
 */
#include "muro-host/rules/rule_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string rules(int count, const std::string& between = "") {
  std::string out;
  // Every rule carries a format, so none of them draws the note about printing with %f, and a test
  // sees only what the number of rules or the text between them causes.
  for (int i = 1; i <= count; ++i) out += "rule " + std::to_string(i) + "\t*2\t%g\n" + between;
  return out;
}

// Two characters of three bytes each. Bytes of this kind are what makes a file's texts count as
// UTF-8; labels in plain ASCII would leave the encoding open.
const std::string UTF8_NIHON = "\xE6\x97\xA5\xE6\x9C\xAC";                 // 日本
// Two characters of two bytes, then five half-width katakana of one byte each. 0x8A cannot start a
// character in UTF-8, so a file with this label can only be taken as Shift-JIS.
const std::string SJIS_TITLE = "\x8A\xB7\x8E\x5A\xCA\xDF\xC0\xB0\xDD";  // 換算ﾊﾟﾀｰﾝ

// Guards against false alarms. The list has to be wholly empty, notes included, so a new row needs
// a format in each of its rules. Many rows sit right at a limit (20 rules, a 255-byte line, an
// 80-byte format, a 125-byte label), and the table of problems holds partners just past some of
// them, such as 21 rules and a 126-byte label.
TEST(RuleCheck, FilesThatReadAsMeantHaveNothingToSay) {
  struct Case {
    const char* name;
    // The lengths are counted without the line feed. In the 255-byte row "a\t*2" takes 4 bytes and
    // "\t%g" takes 3, hence 255 - 7 = 248 spaces between them; in the 80-byte format "%g" takes 2
    // and the dots 78.
    std::string contents;
  } cases[] = {
      {"the usual rules", "; lengths\ncm to inch\t/2.54\t%.2f in\nkm to m\t*1,000\t%.0f m\n"},
      {"CR LF lines and a last line without one", "a\t*2\t%g\r\nb\t/4\t%e"},
      {"a carriage return inside a line vanishes", "a\t*\r2\t%g\n"},
      {"one line ended by CR alone, and CRs around it", "\r\ra\t*2\t%g\r\r"},
      {"the placeholders", "reformat\t=\t%.3f\nalso\t-\t%g\n"},
      {"runs of tabs are one separator", "a\t\t*2\t\t%g\n"},
      {"multiplying by zero on purpose", "zero\t*0\t%g\n"},
      {"a percent sign written as %%", "a\t*100\t%.0f%%\n"},
      {"size letters and flags", "a\t*2\t%+08.2lf\n"},
      {"a tab in the format", "a\t*2\t%.1f\tkg\n"},
      {"UTF-8 labels and formats", UTF8_NIHON + "\t*2\t%.1f " + UTF8_NIHON + "\nb\t*3\t%g\n"},
      {"full-width text beside a conversion", "a\t*100\t%.0f\xEF\xBC\x85\nb\t*2\t%.1f \xEF\xBD\x83\xEF\xBD\x8D\n"},
      {"Shift-JIS labels", SJIS_TITLE + "\t*2\t%g\n"},
      {"exactly 20 rules, then comments", rules(20) + "; more\n; and more\n"},
      {"comments do not count towards 20", rules(20, "; note\n")},
      {"a Ctrl-Z at the very end", "a\t*2\t%g\n\x1A"},
      {"a line of 255 bytes", "a\t*2" + std::string(255 - 7, ' ') + "\t%g\n"},
      {"a format of 80 bytes", "a\t*2\t%g" + std::string(78, '.') + "\n"},
      {"a label of 125 bytes", std::string(125, 'L') + "\t*2\t%g\n"},
      {"a factor of many digits", "a\t/" + std::string(200, '9') + "\t%g\n"},
      {"commas between thousands", "a\t*1,000,000\t%g\nb\t/2,540 \t%g\n"},
      {"spaces after the factor", "a\t*2   \t%g\n"},
      {"a byte-order mark's bytes past the start", "a\t*2\t%g \xEF\xBB\xBF\n"},
      // Characters beside the controls: U+00A0 and U+00E9 in UTF-8; a
      // Shift-JIS half-width katakana (0xC2) before a lead byte, which is
      // no C1 control.
      {"UTF-8 characters that are no controls", "a\xC2\xA0\xC3\xA9\t*2\t%g\n"},
      {"Shift-JIS characters that are no controls", "\xC2\x81\x5B\t*3\t%.1f \xC2\x81\x5B\n"},
  };
  // EXPECT, not ASSERT, so a row that fails does not hide the rows after it; the formatted list in
  // the failure text shows which message was not wanted.
  for (const Case& c : cases) {
    std::vector<RuleProblem> problems = check_rules(c.contents);
    EXPECT_TRUE(problems.empty()) << c.name << ": " << format_rule_problems(problems, "f");
  }
}

// One expected problem. Entries are matched with the reported ones by position, so a row lists
// them in the order in which check_rules returns them, several on the same line included.
struct Expected {
  std::size_t line;
  // Found anywhere in the message, so a row can quote just the words that tell its problem from
  // others, or a long stretch where the exact advice matters.
  std::string says;  // a part of the message
};

// The problems of `contents`, notes left out (RuleCheck.NotesAreNoProblems
// has them), are the expected ones.
void expect_problems(const std::string& name, const std::string& contents, const std::vector<Expected>& expected) {
  std::vector<RuleProblem> problems = check_rules(contents);
  // Many rows leave out the format to stay short, as in "ok\t*2\n". Each such rule on a line
  // without a problem brings a note, which would upset both the count and the matching by position
  // below.
  std::erase_if(problems, [](const RuleProblem& p) { return p.note; });
  std::string listing = format_rule_problems(problems, "f");
  // Has to be ASSERT: the loop below indexes `problems` by the size of `expected`, so a shorter
  // list would be read past its end. It returns from this helper alone, and the caller's loop goes
  // on with its next row.
  ASSERT_EQ(problems.size(), expected.size()) << name << ":\n" << listing;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(problems[i].line, expected[i].line) << name << ":\n" << listing;
    // The whole listing goes into the failure text, because a message in the wrong position is
    // easier to understand beside its neighbours.
    EXPECT_NE(problems[i].message.find(expected[i].says), std::string::npos) << name << ":\n" << listing;
  }
}

// Each row gives the complete list of problems for its file, not just one to look for, so it also
// fails when a mistake sets off a second, unwanted message. Where one mistake does have two
// effects, both are listed: a byte-order mark before "; note" keeps ';' from being the first byte,
// so the comment becomes a rule and lacks a tab as well.
TEST(RuleCheck, EachProblemOnItsLine) {
  // Some literals are split in two, as in "\x1A" "a\t*2\n". A \x escape takes in every hex digit
  // that follows, so the 'a' would otherwise become part of the escape. Keep the split when text
  // after an escape starts with 0-9, a-f or A-F.
  struct Case {
    const char* name;
    // A std::string made from a plain literal ends at the first zero byte. The zero-byte row
    // therefore passes its length, 9: 'a', tab, '*', '2', the zero, tab, '%', 'f' and the line
    // feed, which puts the zero at byte 5.
    std::string contents;
    // Lengths in the messages are those of the file, not of the part that is kept: 4 + 300 + 3
    // gives the 307-byte line, and 300 + 6 the 306-byte one. In the latter the label is still told
    // as 255 bytes, since the cut falls inside it and the tab after byte 300 is not reached.
    // Likewise 80 spaces before "%f" make a format of 82 bytes whose conversion lies past the 80
    // that are used, hence two problems.
    std::vector<Expected> expected;
  } cases[] = {
      // The file.
      {"an empty file", "", {{1, "the file holds no rule, so the pick-list is empty"}}},
      {"carriage returns only", "\r\r\r", {{1, "the file holds no rule"}}},
      {"comments only", "; nothing yet\n;\n", {{1, "the file holds only comments, no rule"}}},
      {"a Ctrl-Z before the first rule", "\x1A" "a\t*2\n", {{1, "needs at least one rule"}, {1, "Ctrl-Z"}}},
      {"lines ended by CR alone", "a\t*2\t%g\rb\t/4\t%g\r",
       {{1, "separated by carriage returns alone, and vizuzi drops every carriage return, so it reads the whole "
            "file as one line, one rule: end each line with a line feed"},
        {1, "the second conversion '%g'"}}},
      // The line. Without a tab the whole line is label and operation, and
      // the format the default.
      {"no tab", "ok\t*2\ncm to inch /2.54\n",
       {{2, "there is no tab, so the whole line is the label and also the operation: 'cm to inch /2.54' leaves "
            "numbers as they are and prints them with %f; separate the label, the operation and the format with "
            "tabs"}}},
      {"no tab, a division first", "/2.54 %g\n", {{1, "operation: '/2.54 %g' divides by 2.54 and prints with %f;"}}},
      {"no tab, a division by no number", "/tmp/x\n",
       {{1, "'/tmp/x' divides by 0, so the first number converted ends the run with 'Divide by 0'"}}},
      {"no tab, a number first", "12 apples\n", {{1, "'12 apples' leaves numbers as they are"}}},
      {"no tab, a product", "*1,000 km\n", {{1, "'*1,000 km' multiplies by 1000 and prints with %f"}}},
      {"no tab, a product by no number", "*x\n", {{1, "'*x' multiplies by 0, so every number becomes 0"}}},
      {"no tab, a factor beyond the largest", "*9e5000\n", {{1, "multiplies by a factor beyond the largest"}}},
      {"spaces for tabs", "ok\t*2\ncm to inch  /2.54  %.2f in\n",
       {{2, "spaces stand where the tabs belong, so the whole line is the label and also the operation: 'cm to "
            "inch  /2.54  %.2f in' leaves numbers as they are and prints them with %f; use a tab, not spaces"}}},
      {"a space before ';'", " ; note\n", {{1, "remove the spaces before ';'"}}},
      {"an empty line", "a\t*2\n\nb\t*3\n", {{2, "empty item"}}},
      {"an empty line with CR LF", "a\t*2\r\n\r\nb\t*3\r\n", {{2, "empty item"}}},
      {"a line cut at 255 bytes", "a\t*2" + std::string(300, ' ') + "\t%f\n", {{1, "is 307 bytes long"}}},
      {"the first tab past the cut", std::string(300, 'L') + "\t*2\t%g\n",
       {{1, "is 306 bytes long"}, {1, "the label is 255 bytes"}, {1, "the first tab comes after byte 255, where vizuzi cuts"}}},
      {"a byte-order mark", "\xEF\xBB\xBF" "cm\t/2.54\t%.2f in\n",
       {{1, "the file starts with a UTF-8 byte-order mark, which vizuzi reads as part of the first line; save the "
            "file as UTF-8 without BOM"}}},
      {"a byte-order mark before a comment", "\xEF\xBB\xBF; note\nok\t*2\n", {{1, "byte-order mark"}, {1, "no tab"}}},
      {"a zero byte", std::string("a\t*2\0\t%f\n", 9), {{1, "zero byte at byte 5"}}},
      {"a Ctrl-Z before more rules", "a\t*2\nb\x1A" "c\t*3\nd\t*4\n", {{2, "no tab"}, {2, "Ctrl-Z"}}},
      {"one rule past 20", rules(21), {{21, "rule 21 is ignored"}}},
      {"rules past 20, comments between", rules(22, ";\n"), {{41, "rules 21 to 22 are ignored"}}},
      // The label.
      {"an empty label", "\t*2\t%g\n", {{1, "no label before the tab"}}},
      {"a label of 126 bytes", std::string(126, 'L') + "\t*2\n", {{1, "the label is 126 bytes"}}},
      {"a Latin-1 label", "ok\t*2\ncaf\xE9\t*3\n", {{2, "neither UTF-8 nor Shift-JIS"}}},
      {"a byte of neither encoding", "\x80x\t*2\n", {{1, "neither UTF-8 nor Shift-JIS"}}},
      {"one label not UTF-8 among UTF-8 ones", UTF8_NIHON + "\t*2\nl\xE9t\t*3\n",
       {{2, "not UTF-8 while other texts in the file are, so the file is read as Shift-JIS"}}},
      {"spaces before an operation in the label", "cm  /2.54\t=\t%.2f in\n", {{1, "use a tab, not spaces"}}},
      {"a label that retitles the terminal", "title\x1B]2;pwned\x07\t*2\t%g\n",
       {{1, "the label 'title\\x1B]2;pwned\\x07' holds control characters, which a terminal takes as commands"}}},
      {"a C1 control in a UTF-8 label", "a\xC2\x9B" "2J\t*2\n", {{1, "the label 'a\\xC2\\x9B2J' holds control"}}},
      {"a control in a line without a tab", "\x1B[2J\n",
       {{1, "the label '\\x1B[2J' holds control"}, {1, "no tab, so the whole line"}}},
      // The operation.
      {"no operation after the tab", "a\t\n", {{1, "no operation after the tab"}}},
      {"only tabs after the label", "a\t\t\t\n", {{1, "no operation after the tab"}}},
      {"a space before the operator", "a\t *2\t%g\n", {{1, "starts with a space"}}},
      {"a letter", "a\tx2\t%g\n", {{1, "is neither '*' nor '/'"}}},
      {"a format where the operation belongs", "a\t\t%.3f\n", {{1, "stands where the operation belongs"}}},
      {"a format after spaces", "a\t/2.54 %.2f in\n", {{1, "use a tab, not spaces, before the format"}}},
      // The factor.
      {"no number under '/'", "a\t/\t%g\n", {{1, "no number after the '/'"}}},
      {"no number under '*'", "a\t*abc\t%g\n", {{1, "every number becomes 0"}}},
      {"zero under '/'", "a\t/0,000\t%g\n", {{1, "reads as 0, so the first number converted ends the run"}}},
      {"the number must come first", "a\t*x2\t%g\n", {{1, "'x2' reads as 0"}}},
      {"too small to be anything but 0", "a\t/1e-999\t%g\n", {{1, "reads as 0"}}},
      {"beyond the largest double", "a\t*1e400\t%g\n", {{1, "beyond the largest number"}}},
      {"beyond the extended range", "a\t/9e4932\t%g\n", {{1, "beyond the largest number"}}},
      {"an exponent with commas", "a\t*1e4,000,000\t%g\n", {{1, "beyond the largest number"}}},
      {"an infinite factor", "a\t*+INF\t%g\n", {{1, "not a finite number"}}},
      {"an exponent without a digit before it", "a\t*e5000\t%g\n", {{1, "'e5000' reads as 0, so every number"}}},
      {"an exponent after zeros only", "a\t/0.0e5000\t%g\n", {{1, "'0.0e5000' reads as 0, so the first number"}}},
      {"a decimal comma", "a\t/2,54\t%.2f in\n",
       {{1, "write the decimal point as '.'; commas are ignored, so 2,54 reads as 254"}}},
      {"a decimal comma after a point", "a\t*1.000,5 \t%g\n", {{1, "so 1.000,5 reads as 1.0005"}}},
      {"bytes after the factor", "a\t*1/3\t%g\n",
       {{1, "the factor '1/3' is read only as far as '1' and vizuzi ignores '/3', so the operation reads as '*1'"}}},
      {"a unit after the factor", "a\t/ 2.54 cm\t%g\n", {{1, "as far as '2.54' and vizuzi ignores 'cm'"}}},
      {"an exponent after a space", "a\t*1 e5000\t%g\n", {{1, "as far as '1' and vizuzi ignores 'e5000'"}}},
      // The format.
      {"no conversion", "a\t*2\tcm\n", {{1, "has no conversion"}}},
      {"%d", "a\t*2\t%d\n", {{1, "'%d' prints as text"}}},
      {"%s", "a\t*2\t%5.2s\n", {{1, "'%5.2s' prints as text"}}},
      {"%n", "a\t*2\t%f%n\n", {{1, "second conversion '%n'"}}},
      {"a width from '*'", "a\t*2\t%*f\n", {{1, "from '*' has nothing to take"}}},
      {"L", "a\t*2\t%Lf\n", {{1, "drop the 'L'"}}},
      {"a lone percent sign", "a\t*2\t50%\n", {{1, "write %% for a percent sign"}}},
      {"a second conversion", "a\t*2\t%f or %e\n", {{1, "second conversion '%e'"}}},
      {"a format cut at 80 bytes", "a\t*2\t%f" + std::string(81, '.') + "\n", {{1, "format is 83 bytes"}}},
      {"a conversion cut away at 80 bytes", "a\t*2\t" + std::string(80, ' ') + "%f\n",
       {{1, "format is 82 bytes"}, {1, "has no conversion"}}},
      {"a format of neither encoding", "a\t*2\t%.1f \xE9\n", {{1, "format is neither"}}},
      {"a format that clears the screen", "a\t*2\t%g\x1B[2J\tkg\n",
       {{1, "the format '%g\\x1B[2J\\tkg' holds control characters, which are written into the text"}}},
      // Full-width characters, as a Japanese input method types them, in
      // UTF-8 and in Shift-JIS (a Shift-JIS label makes the file
      // Shift-JIS; with ASCII labels the field's own bytes tell).
      {"a full-width operator and factor", "cm\t\xEF\xBC\x8F\xEF\xBC\x92\xEF\xBC\x8E\xEF\xBC\x95\xEF\xBC\x94\t%.2f in\n",
       {{1, "the operation '／２．５４' is written with full-width characters, which vizuzi does not read as an "
            "operator, digits or a tab, so numbers are left as they are: write '/2.54' instead"}}},
      {"a full-width factor", "inch\t*\xEF\xBC\x92.\xEF\xBC\x95\xEF\xBC\x94\t%.2f cm\n",
       {{1, "the operation '*２.５４' is written with full-width characters, which vizuzi does not read as an "
            "operator, digits or a tab, so every number becomes 0: write '*2.54' instead"}}},
      {"a factor going full-width", "cm\t/2.\xEF\xBC\x95\xEF\xBC\x94\t%.2f in\n",
       {{1, "so the operation reads as '/2.': write '/2.54' instead"}}},
      {"a full-width space before the format", "cm\t/2.54\xE3\x80\x80%.2f in\n",
       {{1, "the operation '/2.54\xE3\x80\x80%.2f in' is written with full-width characters, a full-width space "
            "(U+3000) where a tab belongs, which vizuzi does not read as an operator, digits or a tab, so the "
            "operation reads as '/2.54': write '/2.54\\t%.2f in' instead (\\t: a tab)"}}},
      {"full-width spaces for tabs", "cm\xE3\x80\x80/2.54\xE3\x80\x80%.2f in\n",
       {{1, "there is no tab, and full-width spaces (U+3000) stand where the tabs belong, so the whole line is the "
            "label and also the operation: 'cm\xE3\x80\x80/2.54\xE3\x80\x80%.2f in' leaves numbers as they are and "
            "prints them with %f; use a tab, not a full-width space"}}},
      {"a full-width conversion", "a\t*2\t\xEF\xBC\x85.\xEF\xBC\x92\xEF\xBD\x86 cm\n",
       {{1, "the format '％.２ｆ cm' writes its conversion with full-width characters, which printing does not read, "
            "so the number is not printed: write '%.2f' instead"}}},
      {"a full-width precision", "a\t*2\t%.\xEF\xBC\x92" "f\n", {{1, "'%.２f' writes its conversion with full-width"}}},
      {"Shift-JIS: a full-width operator and factor", SJIS_TITLE + "\t\x81\x5E\x82\x51\x81\x44\x82\x54\x82\x53\t%.2f\n",
       {{1, "the operation '／２．５４' is written with full-width characters"}}},
      {"Shift-JIS: the field's own bytes", "cm\t\x81\x96\x82\x51\t%.2f\n",
       {{1, "the operation '＊２' is written with full-width characters, which vizuzi does not read as an operator, "
            "digits or a tab, so numbers are left as they are: write '*2' instead"}}},
      {"Shift-JIS: full-width spaces for tabs", SJIS_TITLE + "\x81\x40/2.54\x81\x40%.2f\n",
       {{1, "there is no tab, and full-width spaces (U+3000) stand where the tabs belong"}}},
      {"Shift-JIS: a full-width precision", SJIS_TITLE + "\t*2\t%.\x82\x51" "f\n",
       {{1, "the format '%.２f' writes its conversion with full-width characters"}}},
      // Several on one line, in the order of the line's fields.
      {"label, operation and format", "\t x2\t%d\n",
       {{1, "no label"}, {1, "is neither"}, {1, "'%d' prints as text"}}},
  };
  // The row's name is handed on because all rows fail at the same source lines inside the helper;
  // without it the output would not tell which file was being checked.
  for (const Case& c : cases) expect_problems(c.name, c.contents, c.expected);
}

// A rule without a format prints with %f: a note, which is no problem,
// and only on a line that has none.
TEST(RuleCheck, NotesAreNoProblems) {
  // The first four rows expect notes, and the last two have problems in their place. In the row
  // "a\t*2\t\t\r\n" nothing but tabs and a carriage return follows the operation, which counts as
  // having no format.
  struct Case {
    const char* name;
    std::string contents;
    // An empty list means that no note may appear, though the file does have problems; this test
    // leaves those aside.
    std::vector<std::size_t> noted;  // the lines noted
  } cases[] = {
      {"a rule without a format", "double\t*2\n", {1}},
      {"a placeholder without a format", "reformat\t=\n", {1}},
      {"tabs and no format after them", "a\t*2\t\t\r\n", {1}},
      {"each such rule", "a\t*2\t%g\nb\t/2\nc\t*3\n", {2, 3}},
      {"a line with a problem says it there", "a\tx2\n\t*2\n", {}},
      {"a line without a tab says it there", "double *2\n", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> noted;
    // A line number is added for each note, not for each line, so a rule noted twice would show up
    // as a repeated number and fail the comparison.
    for (const RuleProblem& p : check_rules(c.contents))
      if (p.note) noted.push_back(p.line);
    // Compares count, order and line numbers at once: for "a\t*2\t%g\nb\t/2\nc\t*3\n" the list has
    // to be exactly 2, 3, as rule 1 has its format.
    EXPECT_EQ(noted, c.noted) << c.name;
  }
  // The rows above look at line numbers only; this checks the note's full wording and the "note:"
  // that sets it apart from a problem in the listing.
  std::vector<RuleProblem> notes = check_rules("double\t*2\n");
  EXPECT_EQ(format_rule_problems(notes, "f"),
            "f:1: note: the rule has no format, so it prints with %f, six decimals ('100' becomes '100.000000'): "
            "add a tab and a format such as %.2f or %g if that is not what you want\n");
}

TEST(RuleCheck, CrLfLinesCountAsLfLinesDo) {
  expect_problems("CR LF", "; c\r\na\t*2\r\nb\tx\r\n", {{3, "is neither"}});
}

// Whatever the file holds, the work is one pass and the problems few.
TEST(RuleCheck, HugeFilesStayBounded) {
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "x\n";
  std::vector<RuleProblem> problems = check_rules(many);
  // ASSERT, because back() on an empty vector is undefined.
  ASSERT_EQ(problems.size(), 21u);
  EXPECT_EQ(problems.back().line, 21u);
  EXPECT_NE(problems.back().message.find("rules 21 to 10000 are ignored"), std::string::npos);

  // 4 << 20 is 4194304, and the 7 bytes of "a\t*2\t%f" make it 4194311. The format is measured
  // after the cut: 255 bytes less the 5 before it leave 250, still more than the 80 that are used.
  // The zero-byte file below shows that one message covers all zeros of a line, here 100000 of
  // them.
  expect_problems("a line of 4 MB", "a\t*2\t%f" + std::string(4 << 20, 'x'),
                  {{1, "is 4194311 bytes long"}, {1, "format is 250 bytes"}});
  expect_problems("zero bytes only", std::string(100000, '\0'), {{1, "100000 bytes long"}, {1, "zero byte at byte 1"}});

  // Bytes cut from a longer file: their last line goes on, the others do not.
  std::string start = "a\t*2\t%f" + std::string(300, 'x');
  // `start` is 7 + 300 = 307 bytes without a line feed. With `cut` set the true end of that line
  // is unknown, so the message may only say "more than 307".
  std::vector<RuleProblem> cut = check_rules(start, true);
  ASSERT_FALSE(cut.empty());
  EXPECT_NE(cut[0].message.find("the line is more than 307 bytes long"), std::string::npos) << cut[0].message;
  // Now a line feed ends the long line inside the bytes that were given, so its length is exact
  // again although `cut` is still set; the open line is the second one.
  cut = check_rules(start + "\nb\t*2\t%g", true);
  // cut[0] is read next, also in the failure text, so an empty list has to stop the test here.
  ASSERT_FALSE(cut.empty());
  EXPECT_NE(cut[0].message.find("the line is 307 bytes long"), std::string::npos) << cut[0].message;
}

// Compares the entire output, which pins the separators, the line feed after each problem and the
// full advice. Neither rule has a format, yet no note appears, because both lines already have a
// problem. The space in the file name is kept as it is.
TEST(RuleCheck, ProblemsAreListedAsFileLineMessage) {
  std::vector<RuleProblem> problems = check_rules("a\tx\n\t*2\n");
  EXPECT_EQ(format_rule_problems(problems, "my rules.cfg"),
            "my rules.cfg:1: the operation 'x' is neither '*' nor '/', so numbers are left as they are: write "
            "'*' or '/' and a factor, as in '*2', or '=' for no change\n"
            "my rules.cfg:2: there is no label before the tab, so the pick-list shows an empty item: write a "
            "label before the tab\n");
  // No problems give an empty string, without a closing line that counts the rest.
  EXPECT_EQ(format_rule_problems({}, "f"), "");
}

// The problems are made by hand, as the formatter needs nothing but a line and a message. 50 + 7
// of them have to give 50 listed lines and one that counts the other 7.
TEST(RuleCheck, TheListingStopsAfterItsMaximumAndCountsTheRest) {
  std::vector<RuleProblem> problems(RULE_PROBLEMS_LISTED_MAX + 7, RuleProblem{3, "wrong"});
  // The line feed in the file name is deliberate: written raw, it would add a line to each entry
  // and break the count below.
  std::string listing = format_rule_problems(problems, "bad\nname");
  std::size_t lines = 0;
  // The comparison adds 1 for a line feed and 0 for any other character.
  for (char c : listing) lines += c == '\n';
  EXPECT_EQ(lines, RULE_PROBLEMS_LISTED_MAX + 1);
  // 17 characters reach just into the message: 11 for the escaped name, in which the line feed has
  // become the four characters \x0A, 3 for ":3:", one space and "wr".
  EXPECT_EQ(listing.substr(0, 17), "bad\\x0Aname:3: wr");
  EXPECT_TRUE(listing.ends_with("bad\\x0Aname: ... and 7 more problems\n")) << listing;
}

}  // namespace
