/*
 * Drives parse_options with made-up command lines and checks the fields it fills and the wording
 * of its refusals, then checks the text that host_usage builds. The command lines go through the
 * parse helper, which turns a list of strings into the argc and argv of a C main. Most
 * expectations are written out by hand, but two tests walk HOST_OPTIONS itself: one tries each
 * entry in each listed mode, the other looks for each entry in the help. A table entry whose
 * fields disagree with the parser or the help therefore fails here.
 */
#include "muro-host/cli/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "muro-host/cli/option_table.h"
#include "muro-host/cli/usage.h"

namespace {

// The options point into the argument strings, so these live for the whole test.
std::deque<std::string> kept_args;

// Each argument is copied into kept_args before its address is taken. A deque never moves its
// elements on push_back, so pointers handed out earlier stay good; a vector could reallocate, and
// short strings keep their characters inside the object that moves.
bool parse(const std::vector<std::string>& args, HostOptions* options, std::string* err) {
  std::vector<char*> argv;
  kept_args.push_back("muro-host");
  argv.push_back(kept_args.back().data());
  for (const std::string& a : args) {
    kept_args.push_back(a);
    argv.push_back(kept_args.back().data());
  }
  // The closing null is part of argv but not of argc, hence the minus one below: {"--pick", "3"}
  // gives an argc of 3 and four entries in argv.
  argv.push_back(nullptr);
  return parse_options(static_cast<int>(argv.size() - 1), argv.data(), options, err);
}

// Mixes `--pick 3` with `--cursor=42`, flags and a trailing FILE in one command line, so a value
// taken from the wrong argument would upset what follows it.
TEST(Options, EveryOptionInBothSpellings) {
  HostOptions o;
  std::string err;
  ASSERT_TRUE(parse({"--pick", "3", "--cursor=42", "--block", "10:5", "--block-follows-cursor",
                     "--program=/opt/v", "--trace", "t.log", "--backup", "--timeout=7", "--rules", "my.cfg",
                     "--encoding=UTF8", "notes.txt"},
                    &o, &err))
      << err;
  EXPECT_STREQ(o.file, "notes.txt");
  EXPECT_EQ(o.menu, MENU_PICK);
  EXPECT_EQ(o.pick, 3);
  EXPECT_EQ(o.cursor_line, 42);
  EXPECT_TRUE(o.block);
  EXPECT_EQ(o.block_first, 10);  // kept as given: the program orders the block itself
  EXPECT_EQ(o.block_last, 5);
  EXPECT_TRUE(o.block_follows_cursor);
  EXPECT_STREQ(o.program, "/opt/v");
  EXPECT_STREQ(o.trace, "t.log");
  EXPECT_TRUE(o.backup);
  EXPECT_EQ(o.timeout_seconds, 7);
  EXPECT_STREQ(o.rules, "my.cfg");
  EXPECT_EQ(o.encoding, TextEncoding::UTF8);
}

// Letter case and the separator may vary, as in UTF8 and Shift_JIS, and CP932 is taken as
// Shift-JIS.
TEST(Options, EncodingNamesEitherEncodingInItsUsualSpellings) {
  struct Case {
    const char* name;
    TextEncoding encoding;
  } cases[] = {{"utf-8", TextEncoding::UTF8},          {"UTF8", TextEncoding::UTF8},
               {"shift-jis", TextEncoding::SHIFT_JIS}, {"Shift_JIS", TextEncoding::SHIFT_JIS},
               {"sjis", TextEncoding::SHIFT_JIS},      {"CP932", TextEncoding::SHIFT_JIS}};
  for (const Case& c : cases) {
    HostOptions o;
    std::string err;
    // The "-" is there because a command line without a FILE would be refused, whatever the
    // encoding.
    ASSERT_TRUE(parse({"--encoding", c.name, "-"}, &o, &err)) << c.name << ": " << err;
    EXPECT_EQ(o.encoding, c.encoding) << c.name;
  }
}

// The two numbers are 16-bit words, and -1 is another way to write the highest one: -1 modulo
// 65536 is 65535, so "-1,-1" and "65535,1" give the same status, 0xFFFF.
TEST(Options, MenuAnswerTakesAnyStatusWord) {
  struct Case {
    const char* value;
    uint16_t status, item;
  } cases[] = {{"2,3", 2, 3}, {"1,3", 1, 3}, {"0,0", 0, 0}, {"65535,1", 0xFFFF, 1}, {"-1,-1", 0xFFFF, 0xFFFF}};
  for (const Case& c : cases) {
    HostOptions o;
    std::string err;
    ASSERT_TRUE(parse({"--menu-answer", c.value, "-"}, &o, &err)) << c.value << ": " << err;
    EXPECT_EQ(o.menu, MENU_FIXED_ANSWER);
    EXPECT_EQ(o.answer_status, c.status) << c.value;
    EXPECT_EQ(o.answer_item, c.item) << c.value;
    EXPECT_STREQ(o.file, "-");
  }
}

// After `--` an argument is FILE even when it looks like an option; without it, `--pick` would ask
// for a value. As nothing else is given, the other fields show their defaults.
TEST(Options, DefaultsAndFileAfterDoubleDash) {
  HostOptions o;
  std::string err;
  ASSERT_TRUE(parse({"--", "--pick"}, &o, &err)) << err;
  EXPECT_STREQ(o.file, "--pick");
  EXPECT_EQ(o.menu, MENU_UNANSWERED);
  EXPECT_EQ(o.cursor_line, 1);
  EXPECT_FALSE(o.block);
  EXPECT_EQ(o.program, nullptr);
  EXPECT_EQ(o.rules, nullptr);
  // An empty optional tells "not given" apart from either encoding, which lets the encoding be
  // decided from the text later.
  EXPECT_FALSE(o.encoding.has_value());
  // Zero can only mean that no timeout was given, since `--timeout 0` is refused.
  EXPECT_EQ(o.timeout_seconds, 0);
}

// These options choose the mode by themselves, so the parse succeeds where a plain run would stop
// at "no FILE given". The alias -h must give the same mode as --help.
TEST(Options, ListHelpAndVersionNeedNoFile) {
  struct Case {
    const char* flag;
    HostMode mode;
  } cases[] = {{"--list", MODE_LIST}, {"--check-rules", MODE_CHECK_RULES}, {"--lsp", MODE_LSP}, {"--help", MODE_HELP}, {"-h", MODE_HELP}, {"--version", MODE_VERSION}};
  for (const Case& c : cases) {
    HostOptions o;
    std::string err;
    EXPECT_TRUE(parse({c.flag}, &o, &err)) << c.flag << ": " << err;
    EXPECT_EQ(o.mode, c.mode) << c.flag;
  }
}

// Each command line gets a HostOptions of its own, so a flag set by one cannot be mistaken for a
// flag set by the next.
TEST(Options, WhatARunSaysAndWhereItGoes) {
  HostOptions o;
  std::string err;
  ASSERT_TRUE(parse({"--diff", "--summary", "-"}, &o, &err)) << err;
  EXPECT_TRUE(o.diff);
  EXPECT_TRUE(o.summary);
  EXPECT_FALSE(o.quiet);
  HostOptions q;
  ASSERT_TRUE(parse({"--quiet", "--diff", "notes.txt"}, &q, &err)) << err;
  EXPECT_TRUE(q.quiet);
  EXPECT_TRUE(q.diff);
  EXPECT_FALSE(q.summary);
  EXPECT_EQ(q.label, nullptr);
  EXPECT_EQ(q.line_offset, 0);
  HostOptions named;
  ASSERT_TRUE(parse({"--diff", "--label=notes 1.txt", "--line-offset", "2000000000", "-"}, &named, &err)) << err;
  EXPECT_STREQ(named.label, "notes 1.txt");
  // This is the highest offset taken; 2000000001 is among the refusals in MistakesAreOneClearLine.
  EXPECT_EQ(named.line_offset, 2000000000L);
  // With --list, the cursor and the block are accepted only because --sample-from names a text
  // they can belong to. The same options without it are refused.
  HostOptions listed;
  ASSERT_TRUE(parse({"--list", "--sample-from", "-", "--cursor", "4", "--block", "2:9", "--block-follows-cursor"},
                    &listed, &err))
      << err;
  EXPECT_EQ(listed.mode, MODE_LIST);
  EXPECT_STREQ(listed.sample_from, "-");
  EXPECT_EQ(listed.cursor_line, 4);
  EXPECT_TRUE(listed.block && listed.block_follows_cursor);
}

// Each command line must be refused with a message that has no line break. Where two options
// exclude each other the wording does not depend on the order typed: `--backup --diff` also gets
// "--diff and --backup".
TEST(Options, MistakesAreOneClearLine) {
  struct Case {
    std::vector<std::string> args;
    // A stretch of the expected message, looked up with find, so a case can give just the part
    // that matters to it.
    const char* says;
  } cases[] = {
      {{"--frobnicate", "f"}, "unknown option '--frobnicate'"},
      {{}, "no FILE given"},
      {{"a", "b"}, "more than one FILE"},
      {{"--pick", "0", "f"}, "bad value '0' for --pick"},
      {{"--pick", "two", "f"}, "bad value 'two' for --pick"},
      {{"--pick", "3x", "f"}, "bad value '3x' for --pick"},
      {{"f", "--pick"}, "--pick needs a value"},
      {{"--cursor", "0", "f"}, "bad value '0' for --cursor"},
      {{"--cursor", "32768", "f"}, "bad value '32768' for --cursor"},
      {{"--block", "5", "f"}, "bad value '5' for --block"},
      {{"--block", "0:4", "f"}, "bad value '0:4' for --block"},
      {{"--block", "2:", "f"}, "bad value '2:' for --block"},
      {{"--menu-answer", "2", "f"}, "bad value '2' for --menu-answer"},
      {{"--timeout", "0", "f"}, "bad value '0' for --timeout"},
      {{"--program=", "f"}, "bad value '' for --program"},
      {{"--backup=yes", "f"}, "--backup takes no value"},
      {{"--backup", "-"}, "--backup keeps a file's old text, and - names no file"},
      {{"--block-follows-cursor", "f"}, "--block-follows-cursor needs a block"},
      {{"--list", "f"}, "--list converts nothing, so it takes no FILE"},
      {{"--list", "--pick", "2"}, "--list converts nothing"},
            {{"--diff", "--backup", "f"},
       "--diff and --backup do not go together: --diff saves nothing, so there is no old text to keep; "
       "leave one of them out"},
      {{"--backup", "--diff", "f"}, "--diff and --backup do not go together"},
      {{"--quiet", "--summary", "-"}, "--summary and --quiet do not go together"},
      {{"--diff=yes", "f"}, "--diff takes no value"},
      {{"--version", "f"}, "--version prints only the version, so it takes no FILE and no option; give it alone"},
      {{"--version", "--pick", "1"}, "--version prints only the version"},
      {{"--list", "--backup"}, "no option but --rules, --encoding, --cursor, --block, --block-follows-cursor, --program, --sample, --sample-from or --quiet"},
      {{"--check-rules", "f"}, "--check-rules converts nothing, so it takes no FILE"},
      {{"--check-rules", "--list"},
       "converts nothing, so it takes no FILE and no option but --rules, --encoding, --cursor, --block, "
       "--block-follows-cursor, --program, --sample, --sample-from or --quiet"},
      {{"--encoding", "latin-1", "f"}, "bad value 'latin-1' for --encoding: give utf-8 or shift-jis"},
      {{"--encoding", "utf-8", "--check-rules"}, "--check-rules converts nothing"},
      {{"--rules=", "f"}, "bad value '' for --rules"},
      {{"--rules"}, "--rules needs a value"},
      // The cursor and the block of --list are those of --sample-from's text.
      {{"--list", "--cursor", "3"},
       "--cursor needs a text whose cursor it is; give --sample-from FILE (- for standard input) as well"},
      {{"--list", "--block", "2:4"}, "--block needs a text to mark the block in"},
      {{"--list", "--block-follows-cursor", "--block", "2:4"}, "--block needs a text to mark the block in"},
      {{"--list", "--sample", "1", "--sample-from", "-"},
       "--sample-from and --sample do not go together: --sample-from takes the sample line from the text"},
      {{"--list", "--sample-from="}, "bad value '' for --sample-from"},
      {{"--label", "x", "-"}, "--label needs a diff; give --diff as well"},
      {{"--line-offset", "2", "f"}, "--line-offset needs a diff"},
      {{"--diff", "--label=", "-"}, "bad value '' for --label: give the name for the diff's header lines"},
      {{"--diff", "--line-offset", "-1", "-"},
       "bad value '-1' for --line-offset: give a number of lines from 0 to 2000000000"},
      {{"--diff", "--line-offset", "2000000001", "-"}, "bad value '2000000001' for --line-offset"},
  };
  for (const Case& c : cases) {
    HostOptions o;
    std::string err;
    EXPECT_FALSE(parse(c.args, &o, &err)) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << "got: " << err;
    EXPECT_EQ(err.find('\n'), std::string::npos) << err;
  }
}

// The combination checks come from the table: every option, in every mode,
// is taken where its entry says it works and refused in one line elsewhere.
// An option added to the table without a value here fails this test.
TEST(Options, EveryOptionIsCheckedInEveryMode) {
  // A value the parser accepts for each option. It has to be valid, or the parse would be refused
  // for the value and tell nothing about the mode.
  struct Example {
    const char* name;
    const char* value;  // nullptr: a flag
  } examples[] = {
      {"--pick", "2"},          {"--menu-answer", "0,1"}, {"--list", nullptr},
      {"--cursor", "1"},        {"--block", "1:2"},       {"--block-follows-cursor", nullptr},
      {"--program", "/bin/v"},  {"--trace", "t.log"},     {"--backup", nullptr},
      {"--timeout", "5"},       {"--diff", nullptr},      {"--quiet", nullptr},
      {"--summary", nullptr},   {"--version", nullptr},   {"--help", nullptr},
      {"--check-rules", nullptr}, {"--lsp", nullptr},         {"--rules", "my.cfg"},  {"--encoding", "utf-8"},
      {"--sample", "120"},      {"--sample-from", "-"},   {"--label", "notes.txt"},
      {"--line-offset", "9"},
  };
  // Returns nullptr for an option without an example, which the ASSERT_NE in the loop below turns
  // into a failure that names the option.
  auto example = [&](const OptionSpec& spec) -> const Example* {
    for (const Example& e : examples)
      if (std::string(e.name) == spec.name) return &e;
    return nullptr;
  };
  // The HostMode values work as bits here: an entry's `modes`, `needs_in` and a mode are combined
  // with `&`. Help is left out because --help is judged apart, in the loop.
  struct Mode {
    HostMode mode;
    std::vector<std::string> args;  // what puts the parse in this mode
  } modes[] = {{MODE_FILE, {"notes.txt"}},
               {MODE_FILTER, {"-"}},
               {MODE_LIST, {"--list"}},
               {MODE_CHECK_RULES, {"--check-rules"}},
               {MODE_LSP, {"--lsp"}}};
  for (std::size_t i = 0; i < HOST_OPTIONS.size(); ++i) {
    const OptionSpec& spec = HOST_OPTIONS[i];
    const Example* e = example(spec);
    ASSERT_NE(e, nullptr) << spec.name << " has no example value in this test";
    // The example must have a value exactly when the table gives the option an argument; otherwise
    // the command line built below would be malformed.
    ASSERT_EQ(e->value != nullptr, spec.argument != nullptr) << spec.name;
    for (const Mode& m : modes) {
      std::vector<std::string> args = {spec.name};
      if (e->value) args.push_back(e->value);
      // An option that depends on another gets it too, or the refusal would be about the absent
      // partner instead of the mode. A `needs_in` of zero means the need holds in every mode. With
      // --list, --cursor becomes `--cursor 1 --sample-from - --list`; on a file it is just
      // `--cursor 1 notes.txt`.
      if (spec.needs && (!spec.needs_in || (spec.needs_in & m.mode))) {
        const OptionSpec* needed = find_option(spec.needs, std::strlen(spec.needs));
        args.push_back(spec.needs);
        if (needed->argument) args.push_back(example(*needed)->value);
        // What that one needs in its turn (--block-follows-cursor: --block, which needs --sample-from with --list).
        if (needed->needs && (!needed->needs_in || (needed->needs_in & m.mode))) {
          args.push_back(needed->needs);
          const OptionSpec* further = find_option(needed->needs, std::strlen(needed->needs));
          if (further->argument) args.push_back(example(*further)->value);
        }
      }
      args.insert(args.end(), m.args.begin(), m.args.end());
      HostOptions o;
      std::string err;
      bool taken = parse(args, &o, &err);
      // --help wins over whatever else is on the line: `--help --list` is still MODE_HELP. Its
      // `modes` are therefore not consulted.
      if (spec.selects == MODE_HELP) {
        EXPECT_TRUE(taken) << err;
        EXPECT_EQ(o.mode, MODE_HELP);
        continue;
      }
      bool works = (spec.modes & m.mode) != 0;
      EXPECT_EQ(taken, works) << spec.name << " in mode " << m.mode << ": " << err;
      // An accepted option must also leave the mode as the other arguments set it.
      if (taken) EXPECT_EQ(o.mode, m.mode) << spec.name;
      else EXPECT_EQ(err.find('\n'), std::string::npos) << err;

      // With the option it cannot go with, in a mode where both work: one line.
      if (!spec.excludes || !taken) continue;
      const OptionSpec* other = find_option(spec.excludes, std::strlen(spec.excludes));
      ASSERT_NE(other, nullptr) << spec.excludes;
      // Where the partner does not work in this mode, the refusal would be about the mode and
      // prove nothing about the exclusion.
      if (!(other->modes & m.mode)) continue;
      // The partner goes in front and its value, if it takes one, directly behind it at index 1,
      // so the pair is not split by the arguments already there.
      args.insert(args.begin(), spec.excludes);
      if (other->argument) args.insert(args.begin() + 1, example(*other)->value);
      HostOptions both;
      EXPECT_FALSE(parse(args, &both, &err)) << spec.name << " with " << spec.excludes;
      EXPECT_NE(err.find(spec.excludes), std::string::npos) << err;
    }
  }
}

// Splits at line breaks and keeps empty lines, but a final break does not start another line:
// "a\n\nb\n" gives "a", "" and "b", and an empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Takes off leading spaces only; a line of nothing but spaces becomes empty.
std::string trimmed(const std::string& line) {
  std::size_t first = line.find_first_not_of(' ');
  return first == std::string::npos ? "" : line.substr(first);
}

// usage.cc has its own function for this, out of reach in its unnamed namespace. The two must
// build the same text, since the help's labels and bracketed options are compared with this one.
std::string with_argument(const OptionSpec& spec) {
  return std::string(spec.name) + (spec.argument ? std::string(" ") + spec.argument : "");
}

// What the help promises: every option of the table with all of its help,
// beside it and in its order; a usage line for each mode that goes alone,
// naming exactly the options that work in it; every line within 80
// columns.
TEST(Options, HelpShowsEveryOptionWithItsHelpAndEachModesUsage) {
  std::string help = host_usage();
  std::vector<std::string> lines = lines_of(help);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Usage: muro-host [OPTION]... FILE");
  EXPECT_NE(help.find("With FILE -, reads the text from standard input"), std::string::npos) << help;
  // Counted in bytes, and 80 itself is allowed, as in host_usage's wrapping.
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;

  for (const OptionSpec& spec : HOST_OPTIONS) {
    std::string label = (spec.alias ? std::string(spec.alias) + ", " : "") + with_argument(spec);
    std::vector<std::string> help_lines = lines_of(spec.help);
    ASSERT_FALSE(help_lines.empty()) << label;
    // Finds the entry by the start of its line. The space added to the label keeps it from
    // matching a longer one that begins the same way. Usage lines cannot match, because they start
    // with "muro-host" or a bracket.
    std::size_t at = 0;
    while (at < lines.size() && trimmed(lines[at]).rfind(label + " ", 0) != 0) ++at;
    ASSERT_LT(at, lines.size()) << label << " is not in the help:\n" << help;
    // What follows the label is padding and then the first help line, so the width of the padding
    // is not checked.
    EXPECT_EQ(trimmed(lines[at].substr(lines[at].find(label) + label.size())), help_lines[0]) << label;
    // The remaining help lines must come directly below, in order, with nothing between them.
    for (std::size_t i = 1; i < help_lines.size(); ++i) {
      ASSERT_LT(at + i, lines.size()) << label;
      EXPECT_EQ(trimmed(lines[at + i]), help_lines[i]) << label;
    }
  }

  // A usage entry: its "muro-host MODE" line and the lines under it.
  std::set<std::string> modes;
  // Options with `alone_because` set are the ones that get a usage line of their own.
  for (const OptionSpec& chooser : HOST_OPTIONS) {
    if (!chooser.alone_because) continue;
    modes.insert(chooser.name);
    std::string start = std::string("muro-host ") + chooser.name;
    std::size_t at = 1;
    while (at < lines.size() && lines[at].starts_with(' ') && trimmed(lines[at]) != start &&
           !trimmed(lines[at]).starts_with(start + " "))
      ++at;
    ASSERT_TRUE(at < lines.size() && lines[at].starts_with(' ')) << start << " has no usage line:\n" << help;
    std::string entry = trimmed(lines[at]).substr(start.size());
    // Joins the wrapped lines to the entry until the next "muro-host " line or the end of the
    // indented block, so it does not matter where the help breaks a line.
    for (++at; at < lines.size() && lines[at].starts_with(' ') && !trimmed(lines[at]).starts_with("muro-host ");
         ++at)
      entry += " " + trimmed(lines[at]);
    std::set<std::string> named, expected;
    // Collects what stands between brackets: " [--rules FILE] [--quiet]" gives "--rules FILE" and
    // "--quiet".
    for (std::size_t open = entry.find('['); open != std::string::npos; open = entry.find('[', open + 1))
      named.insert(entry.substr(open + 1, entry.find(']', open) - open - 1));
    // Options that choose a mode are left out, even if their mask includes this one, as host_usage
    // leaves them out. Comparing whole sets then catches both an absent option and one too many.
    for (const OptionSpec& spec : HOST_OPTIONS)
      if ((spec.modes & chooser.selects) && !spec.selects) expected.insert(with_argument(spec));
    EXPECT_EQ(named, expected) << start << ":" << entry;
  }
  // Without this, a table in which no entry had `alone_because` would pass, as the loop above
  // would check nothing.
  for (const char* mode : {"--list", "--check-rules", "--version"}) EXPECT_EQ(modes.count(mode), 1u) << mode;
}

}  // namespace
