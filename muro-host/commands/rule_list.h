// --list: the rules a run would offer, without starting the program.
//
// The form is for scripts and editor plugins, one rule a line on standard
// output, in UTF-8 whatever the rule file's encoding:
//   N<TAB>LABEL<TAB>OPERATION<TAB>FORMAT[<TAB>RESULT[<TAB>FAILURE]]
// N is the item number (from 1, as --pick takes it), OPERATION the
// operation field the converter uses (as written; for a line without a
// tab, the whole line, which is its label too), FORMAT what the rule
// prints with ("%f" when it gives none). With a sample line, RESULT is
// what the real program makes of it with the rule (muro-host/preview/):
// the line it leaves, the fault word when the rule faults on it, the
// sample itself when it is not numeric. When the rule's run fails, RESULT
// is empty and FAILURE, a sixth field found on no other line, says so:
// "failed" or "failed: REASON". Inside a field a tab is written "\t", a
// backslash "\\", and any other control byte "\xNN", a C1 control
// (U+0080-U+009F) "\xC2\xNN" (base/control_escape.h), so a field of
// ordinary text reads as it stands.
//
// With a text to choose the sample from (--sample-from), the list starts
// with one line "sample<TAB>LINE": the number of the text's line that the
// results are on, the one a run's pick-list would preview given the same
// cursor and block, or 0 when that holds no numeric line, and then the rules
// have no RESULT.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "muro-host/link/request_server.h"
#include "muro-host/run/program_choice.h"

// A field of a --list line (UTF-8), with its tabs, backslashes and other
// control bytes escaped.
std::string list_field(std::string_view text);

// Where the line that --list shows each rule's result on comes from.
struct ListSample {
  const char* line = nullptr;    // --sample TEXT: the line itself, in UTF-8
  const char* source = nullptr;  // --sample-from FILE ("-": standard input): the text to choose it from
  EditorView view;               // the cursor and the block in that text
  // --encoding: the encoding of the text (or line) sampled; else the
  // text's own bytes decide it, as a run's do (text/text_encoding.h).
  std::optional<TextEncoding> encoding;
};

// Lists the rules of `choice` (choose_program's, for `found`, the program
// as find_program gave it), with each one's result on the sample line, when
// there is one, and says on standard error
// which rule file that is, a line for people that `quiet` leaves out, and
// one line naming the rules whose runs failed and why, which it does not.
// Returns the exit status: 0, or 2 with one line on standard error when
// the sample is not a line the editor could hold (longer than 2047 bytes,
// or holding a line break), the text to choose it from cannot be read or
// is not one that a run would take (the same line as the run's), there is
// no rule file to read, or the list cannot be written. The results come
// from the rules as a run on that text would have them: carried over into
// the text's encoding where it is the other one (bridge_program), so a rule
// that cannot be carried over shows so; the fields before them are the
// rule file's own either way.
int list_rules(ProgramChoice* choice, const std::string& found, bool quiet, const ListSample& sample);
