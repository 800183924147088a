/*
 * Turns the text of each option's value into a field of HostOptions and holds the static table
 * that describes every option. The command-line reader looks a spelling up with find_option, then
 * calls the entry's apply function, which checks the value and stores it. The setters share two
 * strict number parsers and answer false on a bad value; the wording of the refusal comes from the
 * table entry. Path and text values are stored as the pointers they came in as, so the argument
 * strings must outlive the options.
 */
#include "muro-host/cli/option_table.h"

#include <cstring>
#include <string>

namespace {

// The most lines a region's first line may lie after its buffer's first.
constexpr long LINE_OFFSET_MAX = 2000000000L;

// Accepts an optional minus and then decimal digits only: a plus sign, a space or a trailing
// letter refuses the whole text, while leading zeros pass ("007" gives 7). *value is written only
// on success, so a caller's field keeps its old content after a refusal.
bool parse_int(const char* text, long low, long high, long* value) {
  if (!text || !*text) return false;
  bool negative = *text == '-';
  const char* p = negative ? text + 1 : text;
  // A lone "-" has no digits; without this test the loop would not run and it would read as 0.
  if (!*p) return false;
  long v = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Tested after each digit, so v enters every multiplication at 2147483647 or less and peaks at
    // 21474836479, which a 64-bit long holds however many digits follow. A larger bound passed as
    // high would have no effect.
    if (v > 2147483647L) return false;
  }
  // The sign goes on before the range test, so low and high are compared with the signed value,
  // both ends included.
  if (negative) v = -v;
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

// Splits "A<sep>B" into two integers within [low, high].
bool parse_pair(const char* text, char separator, long low, long high, long* a, long* b) {
  // Splits at the first separator. In "5:10:2" the second part is then "10:2", which parse_int
  // refuses at its colon.
  const char* sep = text ? std::strchr(text, separator) : nullptr;
  if (!sep) return false;
  // parse_int reads up to the terminating NUL, so the first part needs a copy that ends where the
  // separator stood; the second part already ends with the text.
  std::string first(text, sep);
  // When only the second number is bad, *a has already been written. The callers pass locals and
  // copy them after success, so the options stay untouched.
  return parse_int(first.c_str(), low, high, a) && parse_int(sep + 1, low, high, b);
}

// Shares o->menu with set_menu_answer: if both options are given, the later one on the command
// line decides how the pick-list is answered.
bool set_pick(HostOptions* o, const char* v) {
  long a = 0;
  if (!parse_int(v, 1, 32767, &a)) return false;
  o->menu = MENU_PICK;
  o->pick = static_cast<int>(a);
  return true;
}

// The range takes in both the signed and the unsigned spelling of a 16-bit word: "-1,2" and
// "65535,2" both store 65535 and 2.
bool set_menu_answer(HostOptions* o, const char* v) {
  long a = 0, b = 0;
  if (!parse_pair(v, ',', -32768, 65535, &a, &b)) return false;
  o->menu = MENU_FIXED_ANSWER;
  o->answer_status = static_cast<uint16_t>(a);
  o->answer_item = static_cast<uint16_t>(b);
  return true;
}

// The upper bound is also spelled out in the table's give_instead text, so the two must change
// together.
bool set_cursor(HostOptions* o, const char* v) {
  long a = 0;
  if (!parse_int(v, 1, 32767, &a)) return false;
  o->cursor_line = static_cast<int>(a);
  return true;
}

// Each end is checked by itself, not against the other: "10:5" is stored as first 10, last 5.
bool set_block(HostOptions* o, const char* v) {
  long a = 0, b = 0;
  if (!parse_pair(v, ':', 1, 32767, &a, &b)) return false;
  o->block = true;
  o->block_first = static_cast<int>(a);
  o->block_last = static_cast<int>(b);
  return true;
}

// A flag: sets its field.
template <bool HostOptions::*field>
bool set_flag(HostOptions* o, const char*) {
  // The field is a template argument, so each flag gets a plain function that fits the apply
  // pointer. The value is ignored; for a flag it is nullptr.
  o->*field = true;
  return true;
}

// Reads *v with no null test: parse_options refuses a missing value before it calls apply. An
// empty one, as in "--program=", does get here and is refused.
bool set_program(HostOptions* o, const char* v) {
  if (!*v) return false;
  o->program = v;
  return true;
}

bool set_rules(HostOptions* o, const char* v) {
  if (!*v) return false;
  o->rules = v;
  return true;
}

// Unlike the path setters it takes an empty text: "--sample=" asks for an empty line, which
// differs from nullptr, no sample at all.
bool set_sample(HostOptions* o, const char* v) {
  o->sample = v;  // its length and line breaks are checked where it is used
  return true;
}

bool set_sample_from(HostOptions* o, const char* v) {
  if (!*v) return false;
  o->sample_from = v;
  return true;
}

bool set_label(HostOptions* o, const char* v) {
  if (!*v) return false;
  o->label = v;  // any other name, as diff -L takes it; the header quotes one with control bytes
  return true;
}

// Parses straight into the field, which is already a long; a refused value leaves it as it was.
bool set_line_offset(HostOptions* o, const char* v) {
  return parse_int(v, 0, LINE_OFFSET_MAX, &o->line_offset);
}

// Stores the lookup's result first and then uses it as the verdict, so an unknown name leaves the
// field empty rather than unchanged.
bool set_encoding(HostOptions* o, const char* v) {
  o->encoding = encoding_from_name(v);
  return o->encoding.has_value();
}

bool set_trace(HostOptions* o, const char* v) {
  if (!*v) return false;
  o->trace = v;
  return true;
}

// 0 is refused because in the field it means no limit; leaving the option out is how to ask for
// that.
bool set_timeout(HostOptions* o, const char* v) {
  long a = 0;
  if (!parse_int(v, 1, 86400, &a)) return false;
  o->timeout_seconds = static_cast<int>(a);
  return true;
}

// A mode added to HostMode has to be added here by hand as well.
constexpr unsigned EVERY_MODE = MODES_RUN | MODE_LIST | MODE_CHECK_RULES | MODE_LSP | MODE_HELP | MODE_VERSION;

// Initializers must follow the member order of OptionSpec. An entry with an argument needs give,
// since the message for a missing value appends it unconditionally. Combinations are checked in
// table order, so with several mistakes the earliest entry here is the one reported. An exclusion
// declared on one side is enough, and needs_in narrows a need: --cursor 3 with --list calls for
// --sample-from, but with a FILE it stands alone.
const OptionSpec OPTION_TABLE[] = {
    {.name = "--pick",
     .argument = "N",
     .help = "answer the pick-list with item N (see --list)",
     .modes = MODES_RUN,
     .give = "an item number from 1",
     .apply = set_pick},
    {.name = "--menu-answer",
     .argument = "S,I",
     .help = "answer the pick-list with status word S and item I,\n"
             "or nothing when the program shows none",
     .modes = MODES_RUN,
     .give = "STATUS,ITEM",
     .give_instead = "STATUS,ITEM, two numbers such as 0,2",
     .apply = set_menu_answer},
    {.name = "--list",
     .help = "print the rules, one a line: number, label, operation\n"
             "and format, tab-separated; convert nothing",
     .modes = MODE_LIST,
     .selects = MODE_LIST,
     .alone_because = "converts nothing"},
    {.name = "--check-rules",
     .help = "print the rule file's problems, one a line (status 1),\n"
             "or nothing (status 0); convert nothing",
     .modes = MODE_CHECK_RULES,
     .selects = MODE_CHECK_RULES,
     .alone_because = "converts nothing"},
    {.name = "--lsp",
     .help = "serve the language server protocol on standard input\n"
             "and output: conversions as code actions, a rule file's\n"
             "problems as diagnostics (see docs/lsp.md)",
     .modes = MODE_LSP,
     .selects = MODE_LSP,
     .alone_because = "serves its documents over standard input"},
    {.name = "--rules",
     .argument = "FILE",
     .help = "use the rules in FILE (see Rules below)",
     .modes = MODES_RUN | MODE_LIST | MODE_CHECK_RULES | MODE_LSP,
     .give = "the path of a rule file",
     .apply = set_rules},
    {.name = "--encoding",
     .argument = "NAME",
     .help = "the text is in NAME, utf-8 or shift-jis (else its bytes,\n"
             "or for ASCII the locale, say): rules in the other\n"
             "encoding are carried over into it",
     .modes = MODES_RUN | MODE_LIST,
     .give = "utf-8 or shift-jis",
     .apply = set_encoding},
    {.name = "--cursor",
     .argument = "LINE",
     .help = "put the cursor on LINE (from 1; default 1)",
     .modes = MODES_RUN | MODE_LIST,
     .give = "a line number from 1",
     .give_instead = "a line number from 1 to 32767",
     .apply = set_cursor,
     .needs = "--sample-from",
     .needs_what = "a text whose cursor it is",
     .needs_in = MODE_LIST},
    {.name = "--block",
     .argument = "FIRST:LAST",
     .help = "mark lines FIRST to LAST as the block",
     .modes = MODES_RUN | MODE_LIST,
     .give = "FIRST:LAST",
     .give_instead = "FIRST:LAST, two line numbers from 1 such as 5:10",
     .apply = set_block,
     .needs = "--sample-from",
     .needs_what = "a text to mark the block in",
     .needs_in = MODE_LIST},
    {.name = "--block-follows-cursor",
     .help = "the block's far end follows the cursor",
     .modes = MODES_RUN | MODE_LIST,
     .apply = set_flag<&HostOptions::block_follows_cursor>,
     .needs = "--block",
     .needs_what = "a block"},
    {.name = "--program",
     .argument = "PATH",
     .help = "start PATH instead of the vizuzi beside muro-host",
     .modes = MODES_RUN | MODE_LIST | MODE_CHECK_RULES | MODE_LSP,
     .give = "the path of the program to start",
     .apply = set_program},
    {.name = "--sample",
     .argument = "TEXT",
     .help = "with --list: add each rule's result on the line TEXT",
     .modes = MODE_LIST,
     .give = "the line to show each rule's result on",
     .apply = set_sample},
    {.name = "--sample-from",
     .argument = "FILE",
     .help = "with --list: add each rule's result on the line of FILE\n"
             "(- for standard input) that a run's pick-list would\n"
             "preview, after a line \"sample\", TAB, its number;\n"
             "--cursor and --block say where the cursor and block are",
     .modes = MODE_LIST,
     .give = "FILE (- for standard input)",
     .apply = set_sample_from,
     .excludes = "--sample",
     .excludes_because = "takes the sample line from the text"},
    {.name = "--trace",
     .argument = "FILE",
     .help = "write one line per request of the program to FILE",
     .modes = MODES_RUN,
     .give = "the file to write the trace to",
     .apply = set_trace},
    {.name = "--backup",
     .help = "keep the original file as FILE~",
     .modes = MODE_FILE,
     .apply = set_flag<&HostOptions::backup>,
     .file_only_because = "keeps a file's old text"},
    {.name = "--timeout",
     .argument = "SECONDS",
     .help = "end the program when it sends nothing for SECONDS",
     .modes = MODES_RUN,
     .give = "a number of seconds",
     .give_instead = "a number of seconds from 1 to 86400",
     .apply = set_timeout},
    {.name = "--diff",
     .help = "save nothing: print the run's changes as a unified diff\n"
             "(with -, instead of the text)",
     .modes = MODES_RUN,
     .apply = set_flag<&HostOptions::diff>,
     .excludes = "--backup",
     .excludes_because = "saves nothing, so there is no old text to keep"},
    {.name = "--label",
     .argument = "NAME",
     .help = "with --diff: name the text NAME in the --- and +++\n"
             "lines, as diff -L does",
     .modes = MODES_RUN,
     .give = "the name for the diff's header lines",
     .apply = set_label,
     .needs = "--diff",
     .needs_what = "a diff"},
    {.name = "--line-offset",
     .argument = "N",
     .help = "with --diff or -: count the text's first line as line\n"
             "N+1 in the hunks and the end-of-run line (a region N\n"
             "lines into a longer text)",
     .modes = MODES_RUN,
     .give = "a number of lines from 0",
     .give_instead = "a number of lines from 0 to 2000000000",
     .apply = set_line_offset,
     .needs = "--diff",
     .needs_what = "a diff",
     .needs_in = MODE_FILE},
    {.name = "--quiet",
     .help = "say nothing but errors: no end-of-run line, no word of\nwhich rule file --list and --check-rules read",
     .modes = MODES_RUN | MODE_LIST | MODE_CHECK_RULES,
     .apply = set_flag<&HostOptions::quiet>},
    {.name = "--summary",
     .help = "with -, say at the end what the run did, as FILE runs do",
     .modes = MODES_RUN,
     .apply = set_flag<&HostOptions::summary>,
     .excludes = "--quiet",
     .excludes_because = "asks for the end-of-run line that --quiet leaves out"},
    {.name = "--version",
     .help = "show muro-host's version and its link protocol's",
     .modes = MODE_VERSION,
     .selects = MODE_VERSION,
     .alone_because = "prints only the version"},
    {.name = "--help",
     .alias = "-h",
     .help = "show this help",
     .modes = EVERY_MODE,
     .selects = MODE_HELP},
};

}  // namespace

// The parser finds an option's index by subtracting data() from the entry's address, so entries
// must be handed around as pointers into this array, not as copies.
const std::span<const OptionSpec> HOST_OPTIONS(OPTION_TABLE);

// Matches whole spellings only, so an abbreviation such as "--pi" finds nothing. The length is
// passed in, so name need not end at a NUL.
const OptionSpec* find_option(const char* name, std::size_t length) {
  auto is = [&](const char* spelling) {
    // An entry without an alias passes nullptr here. Comparing lengths first keeps memcmp inside
    // both strings and tells "--sample" (8) from "--sample-from" (13).
    return spelling && std::strlen(spelling) == length && std::memcmp(spelling, name, length) == 0;
  };
  for (const OptionSpec& spec : HOST_OPTIONS)
    if (is(spec.name) || is(spec.alias)) return &spec;
  // The word reader takes no value for an option not found, and parse_options reports it as
  // unknown.
  return nullptr;
}
