/*
 * Holds unified_diff to what the real diff, patch and git programs do. One table of texts before
 * and after feeds two tests: the first compares the hunks with those of diff -u, the second
 * applies the diff and expects the text after. The other tests compare with strings written out
 * here or with the headers diff prints. The views lines_of returns point into its text, so the
 * text must outlive them.
 */
#include "muro-host/output/unified_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/run_program.h"

namespace {

// A text's lines, each with its ending: after every LF, and after every
// bare CR too when `cr_ends` (a text whose lines end in bare CRs).
std::vector<std::string_view> lines_of(std::string_view text, bool cr_ends = false) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR before an LF is not bare, so "a\r\n" stays one line; a CR that ends the text is.
    bool bare_cr = cr_ends && text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
    if (text[i] == '\n' || bare_cr) {
      lines.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string numbered(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\n";
  return text;
}

// `text` with line `number` (from 1) replaced by `line` (its LF added).
std::string with_line(std::string text, int number, const std::string& line) {
  std::size_t start = 0;
  // The line must exist: once no LF is left, find gives npos, and npos + 1 wraps round to 0, the
  // first line again.
  for (int i = 1; i < number; ++i) start = text.find('\n', start) + 1;
  std::size_t end = text.find('\n', start);
  // The old LF stays, as `end` stops short of it. On a last line without one, `end` is npos and
  // the rest of the text is replaced.
  return text.replace(start, end - start, line);
}

std::string without_header(const std::string& diff) {
  // In an empty diff the inner npos wraps to 0 and the outer find gives npos too, so the result is
  // empty.
  std::size_t second = diff.find('\n', diff.find('\n') + 1);
  return second == std::string::npos ? "" : diff.substr(second + 1);
}

struct Case {
  const char* name;
  std::string before, after;
  bool cr_ends = false;
};

std::vector<Case> cases() {
  std::string twenty = numbered(20);
  std::string many = numbered(3000);
  std::string many_after = many;
  for (int n = 5; n <= 3000; n += n % 3 == 0 ? 7 : 8) many_after = with_line(many_after, n, 'x' + std::to_string(n));
  return {
      {"one line in the middle", twenty, with_line(twenty, 10, "ten")},
      {"six unchanged lines between: one hunk", twenty, with_line(with_line(twenty, 3, "x"), 10, "y")},
      {"seven unchanged lines between: two hunks", twenty, with_line(with_line(twenty, 3, "x"), 11, "y")},
      {"the first and the last line", twenty, with_line(with_line(twenty, 1, "first"), 20, "last")},
      {"a run of lines", twenty, with_line(with_line(with_line(twenty, 7, "a"), 8, "b"), 9, "c")},
      {"every line", "1\n2\n3\n", "one\ntwo\nthree\n"},
      {"a text of one line", "7\n", "7.000000\n"},
      {"CR LF lines", "a\r\n1\r\nb\r\n", "a\r\n2.00\r\nb\r\n"},
      {"a bare CR inside a line", "a\rb\n1\n", "a\rb\n2\n"},
      {"lines ended by bare CRs", "x\r1\r2\ry\n", "x\r10\r2\ry\n", true},
      {"a changed last line without a line feed", "a\nb\n1", "a\nb\n2"},
      {"an unchanged last line without a line feed in the context", "1\na\nb", "2\na\nb"},
      {"a last line without a line feed beyond the context", "1\na\nb\nc\nd\ne", "2\na\nb\nc\nd\ne"},
      {"a line ending changed (no longer paired)", "a\r1\n", "a\n1\n", true},
      {"many hunks", many, many_after},
  };
}

TEST(UnifiedDiff, HunksAreThoseOfDiffU) {
  TempDir dir;
  for (const Case& c : cases()) {
    write_file(dir.file("before"), c.before);
    write_file(dir.file("after"), c.after);
    RunResult expected = run_program({"/usr/bin/diff", "-u", dir.file("before"), dir.file("after")});
    // diff ends with 1 when the files differ and 2 on trouble, so a failed run and a case without
    // a change both stop here.
    ASSERT_EQ(expected.status, 1) << c.name << ": " << expected.err;
    // diff knows LF lines only: "x\r1\r2\ry\n" is one line to it but four here with `cr_ends`, and
    // the hunks must still be the same.
    std::vector<std::string_view> before = lines_of(c.before, c.cr_ends), after = lines_of(c.after, c.cr_ends);
    std::string diff = unified_diff(before, after, "notes.txt", "notes.txt");
    EXPECT_TRUE(diff.starts_with("--- notes.txt\n+++ notes.txt\n@@ ")) << c.name;
    // diff's own header carries the temporary paths and file times, so only what follows it can
    // match.
    EXPECT_EQ(without_header(diff), without_header(expected.out)) << c.name;
  }
}

TEST(UnifiedDiff, PatchAndGitApplyTurnTheTextBeforeIntoTheTextAfter) {
  TempDir dir;
  for (const Case& c : cases()) {
    std::vector<std::string_view> before = lines_of(c.before, c.cr_ends), after = lines_of(c.after, c.cr_ends);
    write_file(dir.file("notes.txt"), c.before);
    write_file(dir.file("diff"), unified_diff(before, after, "notes.txt", "notes.txt"));
    // With -o the result goes to another file, so notes.txt still holds the text before when git
    // apply changes it in place below.
    RunResult patched = run_program(
        {"/usr/bin/patch", "-s", "-o", dir.file("patched"), dir.file("notes.txt"), dir.file("diff")});
    EXPECT_EQ(patched.status, 0) << c.name << ": " << patched.out << patched.err;
    EXPECT_EQ(read_file(dir.file("patched")), c.after) << c.name;

    // The header names have no a/ or b/ in front, hence -p0; -C makes notes.txt resolve in the
    // temporary folder.
    RunResult applied = run_program({"/usr/bin/git", "-C", dir.path, "apply", "-p0", dir.file("diff")});
    EXPECT_EQ(applied.status, 0) << c.name << ": " << applied.err;
    EXPECT_EQ(read_file(dir.file("notes.txt")), c.after) << c.name;
  }
}

TEST(UnifiedDiff, NoChangeNoDiff) {
  std::string text = "1\r\n2\nlast";
  std::vector<std::string_view> lines = lines_of(text);
  EXPECT_EQ(unified_diff(lines, lines, "a", "b"), "");
  EXPECT_EQ(unified_diff({}, {}, "a", "b"), "");
}

TEST(UnifiedDiff, TheDiffItself) {
  std::string before = "a\nb\nc\nd\ne\nf\ng\n1\nh", after = "a\nb\nc\nd\ne\nf\ng\n2\nh";
  EXPECT_EQ(unified_diff(lines_of(before), lines_of(after), "-", "-"),
            "--- -\n+++ -\n"
            "@@ -5,5 +5,5 @@\n"
            " e\n f\n g\n-1\n+2\n h\n\\ No newline at end of file\n");
}

// Names are quoted as diff quotes them; the header is the name alone.
TEST(UnifiedDiff, NamesInTheHeadersAsDiffWritesThem) {
  TempDir dir;
  for (std::string name : {"plain.txt", "my notes.txt", "tab\there", "quote\"s", "back\\slash", "caf\xC3\xA9",
                           "bell\a", "dollar$and*star"}) {
    std::string path = dir.file(name);
    write_file(path, "1\n");
    write_file(dir.file("after"), "2\n");
    RunResult expected = run_program({"/usr/bin/diff", "-u", path, dir.file("after")});
    // The name stands between "--- " and the tab before the file's time; a tab within the name is
    // written as an escape, so the first tab found is the right one.
    std::string expected_name = expected.out.substr(4, expected.out.find('\t') - 4);
    std::string_view before[] = {"1\n"}, after[] = {"2\n"};
    std::string diff = unified_diff(before, after, path, "x");
    EXPECT_EQ(diff.substr(0, diff.find('\n')), "--- " + expected_name) << name;
  }
}

// Labels are written as diff -L writes them, byte for byte, unless a
// control character would break the header line: then they are quoted as
// a file name is.
TEST(UnifiedDiff, LabelsInTheHeadersAsDiffLWritesThem) {
  TempDir dir;
  write_file(dir.file("before"), "1\n");
  write_file(dir.file("after"), "2\n");
  std::string_view before[] = {"1\n"}, after[] = {"2\n"};
  for (std::string label : {"[No Name]", "my notes.txt", "quote\"s", "back\\slash", "caf\xC3\xA9", "\"quoted\""}) {
    RunResult expected = run_program({"/usr/bin/diff", "-u", "-L", label, "-L", label, dir.file("before"),
                                      dir.file("after")});
    std::string diff = unified_diff(before, after, label, label, {.names_are_labels = true});
    // A label given with -L replaces the name and the time, so both header lines can be compared
    // whole.
    EXPECT_EQ(diff.substr(0, diff.find("@@")), expected.out.substr(0, expected.out.find("@@"))) << label;
  }
  // Bytes without a short escape are written in octal: 0x1B is \033, and the control character
  // U+009B, in UTF-8 the bytes C2 9B, becomes \302\233.
  struct Case {
    const char* label;
    const char* header;
  } quoted[] = {
      {"tab\there", "\"tab\\there\""},
      {"two\nlines", "\"two\\nlines\""},
      {"esc\x1B[2J", "\"esc\\033[2J\""},
      {"c1 \xC2\x9B", "\"c1 \\302\\233\""},
  };
  for (const Case& c : quoted) {
    std::string diff = unified_diff(before, after, c.label, c.label, {.names_are_labels = true});
    EXPECT_EQ(diff.substr(0, diff.find("@@")), std::string("--- ") + c.header + "\n+++ " + c.header + "\n")
        << c.label;
  }
}

// A region's diff counts from the region's first line in the whole text.
TEST(UnifiedDiff, ALineOffsetMovesTheHunks) {
  std::string before = "a\n1\nb\nc\nd\ne\nf\ng\nh\n1\n", after = "a\n2\nb\nc\nd\ne\nf\ng\nh\n2\n";
  EXPECT_EQ(unified_diff(lines_of(before), lines_of(after), "-", "-", {.line_offset = 40}),
            "--- -\n+++ -\n"
            "@@ -41,5 +41,5 @@\n a\n-1\n+2\n b\n c\n d\n"
            "@@ -47,4 +47,4 @@\n f\n g\n h\n-1\n+2\n");
  // A change to an empty text: the hunk starts after the region's line before.
  std::string_view none[] = {""}, one[] = {"1\n"};
  // An empty side names the line before it, 0 + 7, with a count of 0; the added line is 1 + 7, its
  // count of one left out.
  EXPECT_EQ(unified_diff(none, one, "-", "-", {.line_offset = 7}), "--- -\n+++ -\n@@ -7,0 +8 @@\n+1\n");
}

}  // namespace
