/*
 * Builds the help as one string from fixed texts and the HOST_OPTIONS table, so an option added to
 * the table appears without a change here. The table is walked twice over, in its own order: the
 * usage lines pick options by mode bit, while the entries further down show every option. Only the
 * usage lines are wrapped by code; the other texts carry their own line breaks.
 */
#include "muro-host/cli/usage.h"

#include <cstring>

#include "muro-host/cli/option_table.h"

namespace {

// Where an option's help text starts: labels up to this wide are padded to
// it, longer ones get two spaces.
constexpr std::size_t HELP_COLUMN = 24;
constexpr const char INDENT[] = "  ";
// The widest line of the help.
constexpr std::size_t HELP_WIDTH = 80;

// Added to the help as it stands, so each line has to keep within HELP_WIDTH by hand; the same
// goes for NOTES.
constexpr const char WHAT_IT_DOES[] =
    "Runs vizuzi on the text of FILE and saves the converted text in place.\n"
    "With FILE -, reads the text from standard input and writes it to standard\n"
    "output.\n";

// Describes what other code decides, such as exit statuses and when FILE is saved, so a change
// there must be carried over by hand.
constexpr const char NOTES[] =
    "Without --pick or --menu-answer, the pick-list is shown on the terminal when\n"
    "standard input and output are one (arrows or the item's number move, Enter\n"
    "chooses, Esc or q leaves); without a terminal, give --pick.\n"
    "\n"
    "FILE is only rewritten when vizuzi ends with status 0 and changed the text.\n"
    "With -, standard output always receives a whole text: the converted text when\n"
    "vizuzi ends with status 0 or 3 (3: the lines before the fault are converted),\n"
    "and the input unchanged in every other case. --diff goes through the same run\n"
    "and prints, instead, what it changed (nothing when it changed nothing or\n"
    "failed).\n"
    "A reader that stops reading standard output (| head -1) ends it quietly.\n"
    "\n"
    "At the end of a run on FILE, one line on standard error says what it did:\n"
    "  muro-host: rule 1 (double): 3 of 5 numeric lines changed; saved notes.txt\n"
    "With -, only with --summary (and without the file part); --quiet leaves it\n"
    "out. Errors are always said.\n"
    "\n"
    "Exit status: vizuzi's own (0 done, 3 arithmetic fault, ...); 2 for muro-host's\n"
    "errors, a broken link, or a program ended by a signal. A signal to muro-host\n"
    "ends it by that signal (a shell shows 128+N: 130 after Ctrl-C), FILE as it was.\n";

// Used for usage lines and entries alike, so both show an option's argument the same way.
std::string with_argument(const OptionSpec& spec) {
  std::string out = spec.name;
  if (spec.argument) out += std::string(" ") + spec.argument;
  return out;
}

// "  -h, --help            show this help", continuation lines indented
// to the help column.
std::string option_entry(const OptionSpec& spec) {
  std::string label = INDENT;
  if (spec.alias) label += std::string(spec.alias) + ", ";
  label += with_argument(spec);
  // The gap is never under two spaces. "  -h, --help" is 12 wide and gets 12 more; a label of 22
  // gets two and ends at the column; one of 23 also gets two, so its help starts one column late.
  std::size_t pad = label.size() + 2 <= HELP_COLUMN ? HELP_COLUMN - label.size() : 2;
  std::string out = label + std::string(pad, ' ');
  // Help texts hold their own breaks, and each is followed by the indent. A text must not end in a
  // break, or a line of spaces would follow it.
  for (const char* p = spec.help; *p; ++p) {
    out += *p;
    if (*p == '\n') out.append(HELP_COLUMN, ' ');
  }
  return out + "\n";
}

}  // namespace

std::string host_usage() {
  std::string out = "Usage: muro-host [OPTION]... FILE\n";
  for (const OptionSpec& chooser : HOST_OPTIONS) {
    if (!chooser.alone_because) continue;
    // Options that do not fit go on a line of their own, under the first.
    std::string line = std::string("       muro-host ") + chooser.name;
    // The column where the options start. "       muro-host --list" is 23 wide, so a continuation
    // line gets 23 spaces, and the space before each option puts its bracket under the first one.
    const std::size_t under = line.size() + 1;
    for (const OptionSpec& spec : HOST_OPTIONS) {
      if (!(spec.modes & chooser.selects) || spec.selects) continue;
      std::string option = '[' + with_argument(spec) + ']';
      // The 1 is the space before the option; a line of exactly 80 still fits.
      if (line.size() + 1 + option.size() > HELP_WIDTH) {
        out += line + "\n";
        line = std::string(under - 1, ' ');
      }
      line += " " + option;
    }
    out += line + "\n";
  }
  out += WHAT_IT_DOES;
  out += "\n";
  for (const OptionSpec& spec : HOST_OPTIONS) out += option_entry(spec);
  out += "\n";
  out += NOTES;
  return out;
}
