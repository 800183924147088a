// A unified diff of a text before and after a conversion pass, in the form
// that diff -u writes and patch and git apply take.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Lines of unchanged text shown around each change.
constexpr std::size_t DIFF_CONTEXT_LINES = 3;

// How the header lines and the hunks name and count the texts.
struct DiffLayout {
  // The names are labels, as diff -L takes them: written as they are (a
  // space, a quote or a byte from 0x80 on included) unless they hold a
  // control character (a tab, a line break, an Esc, a C1 control), which
  // would break the header line; such a label is C-quoted as a file name.
  bool names_are_labels = false;
  // The texts are a region whose first line is line_offset + 1 of a longer
  // text: the hunk headers count from there.
  std::size_t line_offset = 0;
};

// The diff from `before` to `after`, each a text given as its lines, every
// line's bytes with its own ending (LF, CR LF, a bare CR, or none on the
// last line), all kept byte for byte. Starts with "--- OLD_NAME" and
// "+++ NEW_NAME" (names with spaces, control bytes, quotes, backslashes or
// bytes from 0x80 on are C-quoted, as diff writes them), then one
// "@@ -a,b +c,d @@" hunk per group of changes with DIFF_CONTEXT_LINES lines
// of context; changes with at most twice that many unchanged lines between
// them share a hunk. A last line without a line feed is followed by
// "\ No newline at end of file". Empty when the texts are the same.
//
// Lines are compared as diff and patch see them, ended by line feeds only,
// so a bare CR stays inside its line. The pass rewrites lines in place and
// never adds or removes one, so `before` and `after` hold the same number
// of lines (asserted) and line i of one is paired with line i of the other:
// the diff takes one pass over the texts instead of a search for the
// longest common part. Where the pairing does not hold after all (a line
// ending changed from a bare CR to LF, say), the lines from the first
// difference to the last become one change, which patch applies just the
// same.
std::string unified_diff(std::span<const std::string_view> before, std::span<const std::string_view> after,
                         std::string_view old_name, std::string_view new_name, const DiffLayout& layout = {});
