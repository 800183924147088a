// Checking a rule file before vizuzi reads it: the lines read exactly as
// vizuzi's loader reads them (the same line reader, the same 20-rule limit,
// the same field locating, number reader and format parser), and every
// place where what vizuzi will do is unlikely to be what the writer meant.
//
// What counts as a problem, one message at most per kind and line:
// - the file: no rule at all (empty, or comments only: the pick-list would
//   be empty), lines ended by CR alone (vizuzi drops every CR, so the
//   whole file is one line), a UTF-8 byte-order mark at its start (read as
//   part of line 1); these are told on line 1;
// - the line: longer than the 255 bytes vizuzi reads, a zero byte in it, an
//   empty line (an empty pick-list item), a Ctrl-Z with text after it (the
//   file ends there), and rules past the 20th (one message for all of them);
// - no tab (the whole line is the label and also the operation, with the
//   default format: what that does is told), told apart where the first
//   tab lies past the cut at 255 bytes, where spaces stand in for the tabs
//   (two or more spaces, then '*' or '/' and a digit) or where spaces
//   before ';' keep a comment from being one;
// - the label: empty, 126 bytes or more (the widest pick-list), in neither
//   UTF-8 nor Shift-JIS, or not UTF-8 in a file whose other texts are, or
//   holding control characters (base/control_escape.h);
// - the operation: none after the tab, or one whose first byte is neither
//   '*' nor '/' nor a placeholder. '=' and '-' are the placeholders: a rule
//   that only reformats writes one of them where the operation goes. A
//   space before the '*', a letter ("x2") or a format in the operation's
//   place is a problem, and so is a format written after the operation with
//   spaces instead of a tab;
// - the factor: no number after the operator (it reads as 0), a number
//   that reads as 0 under '/' (or under '*' when nonzero digits were
//   written), one that is infinite or beyond the largest double, bytes
//   other than spaces after the number (ignored: '*1/3' reads as '*1'), and
//   a last comma followed by one or two digits only (a decimal comma:
//   '/2,54' divides by 254);
// - the format: longer than the 80 bytes vizuzi uses, no conversion, a
//   conversion that prints as text ('%d', '%s', '%n', '%*f', 'L'; the first
//   only, as the rest of the format prints as text after it), a second
//   conversion, bytes of neither encoding, or control characters other
//   than a tab;
// - full-width characters where vizuzi reads only ASCII ones, as a
//   Japanese input method types them: an operation or a factor written
//   with full-width forms ('＊２.５４', '／２．５４'), a full-width space
//   (U+3000) where a tab belongs, a format whose conversion has them
//   ('％.２f'); each says what to write instead, the text read in the
//   file's encoding.
//
// And one note, which is no problem (a file of notes only checks clean): a
// rule without a format, on a line without a problem, prints with %f, six
// decimals ('100' becomes '100.000000').
//
// The work is linear in the file's size and the output bounded whatever the
// file holds: only the 20 rules that vizuzi reads are checked, each has at
// most one problem of each kind, and the listing stops after
// RULE_PROBLEMS_LISTED_MAX of them with a line that counts the rest.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct RuleProblem {
  std::size_t line;     // from 1, as an editor counts lines
  std::string message;  // UTF-8, one line: what is wrong, then what to write instead
  bool note = false;    // what vizuzi does that may surprise, which is not wrong
};

// The problems of the rule file whose bytes are `bytes`, in line order;
// none for a file that vizuzi reads as its writer meant. `cut`: the bytes
// are only the start of a longer file, so their last line goes on. Reads
// nothing else. The bytes of a file that holds no rule give one problem:
// a rule file needs at least one rule.
std::vector<RuleProblem> check_rules(std::string_view bytes, bool cut = false);

// check_rules's problems of each rule that vizuzi loads, in pick-list
// order: [i] holds those told on the line of rule i + 1.
std::vector<std::vector<RuleProblem>> problems_of_each_rule(std::string_view bytes, bool cut = false);

// The most problems that format_rule_problems lists one by one.
constexpr std::size_t RULE_PROBLEMS_LISTED_MAX = 50;

// The problems as lines "FILE:LINE: message\n" ("FILE:LINE: note:
// message\n" for a note), at most
// RULE_PROBLEMS_LISTED_MAX of them, then "FILE: ... and N more problems\n"
// for the rest. Control bytes in `file_name` are written as escapes, as
// they are in every text a message quotes, so every problem stays on one
// line and sends nothing to the terminal.
std::string format_rule_problems(std::span<const RuleProblem> problems, std::string_view file_name);
