#include "muro-host/cli/options.h"

#include <cstring>
#include <vector>

#include "muro-host/cli/option_table.h"

namespace {

bool fail(std::string* err, std::string message) {
  *err = std::move(message);
  return false;
}

// "--a", "--a or --b", "--a, --b or --c".
std::string or_list(const std::vector<std::string>& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
    out += words[i];
  }
  return out;
}

// A mode-choosing option that converts nothing takes no FILE and only the
// options that work in its mode.
std::string alone_refusal(const OptionSpec& chooser) {
  std::vector<std::string> others;
  for (const OptionSpec& spec : HOST_OPTIONS)
    if ((spec.modes & chooser.selects) && &spec != &chooser && !spec.selects)
      others.push_back(spec.name);
  std::string but = others.empty() ? "no option" : "no option but " + or_list(others);
  return std::string(chooser.name) + " " + chooser.alone_because + ", so it takes no FILE and " +
         but + "; give it alone";
}

// An option given in a mode it does not work in.
std::string mode_refusal(const OptionSpec& spec, HostMode mode) {
  std::string name = spec.name;
  if (mode == MODE_FILTER && spec.file_only_because)
    return name + " " + spec.file_only_because + ", and - names no file; leave " + name + " out";
  std::vector<std::string> modes;
  if (spec.modes & MODE_FILE) modes.push_back("a FILE");
  if (spec.modes & MODE_FILTER) modes.push_back("- for standard input");
  for (const OptionSpec& chooser : HOST_OPTIONS)
    if (chooser.selects && chooser.selects != MODE_HELP && (spec.modes & chooser.selects))
      modes.push_back(chooser.name);
  return name + " works only with " + or_list(modes) + "; leave " + name + " out";
}

// Which options were given, by their place in the table.
using Given = std::vector<bool>;

bool given(const Given& seen, const char* name) {
  const OptionSpec* spec = find_option(name, std::strlen(name));
  return spec && seen[spec - HOST_OPTIONS.data()];
}

// Every option given must work in the mode chosen and have what it needs.
bool check_combination(const HostOptions& options, const Given& seen, std::string* err) {
  for (std::size_t i = 0; i < HOST_OPTIONS.size(); ++i) {
    if (!seen[i]) continue;
    const OptionSpec& spec = HOST_OPTIONS[i];
    if (!(spec.modes & options.mode)) {
      for (const OptionSpec& chooser : HOST_OPTIONS)
        if (chooser.selects == options.mode && chooser.alone_because)
          return fail(err, alone_refusal(chooser));
      return fail(err, mode_refusal(spec, options.mode));
    }
    if (spec.excludes && given(seen, spec.excludes))
      return fail(err, std::string(spec.name) + " and " + spec.excludes + " do not go together: " +
                           spec.name + " " + spec.excludes_because + "; leave one of them out");
    bool needed_here = !spec.needs_in || (spec.needs_in & options.mode);
    if (spec.needs && needed_here && !given(seen, spec.needs)) {
      const OptionSpec* needed = find_option(spec.needs, std::strlen(spec.needs));
      return fail(err, std::string(spec.name) + " needs " + spec.needs_what + "; give " + spec.needs +
                           (needed->give ? std::string(" ") + needed->give : "") + " as well");
    }
  }
  return true;
}

// One word of the command line as the parser reads it: a FILE, or an
// option with the value it takes.
struct Word {
  const char* file = nullptr;        // a FILE; else an option
  std::string name;                  // the option as given, without "=VALUE"
  const OptionSpec* spec = nullptr;  // its entry; nullptr: no such option
  bool inline_value = false;         // given as "--name=VALUE"
  const char* value = nullptr;       // its value; nullptr: none (or missing)
};

// Reads the words of argv[1..argc-1] in turn. An option that takes a value
// takes the next argument when it has no "=VALUE"; one that the table does
// not know takes none.
struct WordReader {
  int argc;
  char** argv;
  int next = 1;
  bool options_done = false;  // after "--"

  bool read(Word* word) {
    *word = Word{};
    for (; next < argc; ++next) {
      const char* arg = argv[next];
      if (options_done || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
        word->file = arg;
        ++next;
        return true;
      }
      if (std::strcmp(arg, "--") == 0) {
        options_done = true;
        continue;
      }
      // "--name=value" or "--name value".
      const char* eq = std::strchr(arg, '=');
      word->name = eq ? std::string(arg, eq) : std::string(arg);
      word->spec = find_option(word->name.data(), word->name.size());
      word->inline_value = eq != nullptr;
      ++next;
      if (eq) word->value = eq + 1;
      else if (word->spec && word->spec->argument && next < argc) word->value = argv[next++];
      return true;
    }
    return false;
  }
};

}  // namespace

bool parse_options(int argc, char** argv, HostOptions* options, std::string* err) {
  Given seen(HOST_OPTIONS.size(), false);
  unsigned chosen = 0;  // the modes the options chose
  WordReader words{argc, argv};
  for (Word word; words.read(&word);) {
    if (word.file) {
      if (options->file)
        return fail(err, std::string("more than one FILE ('") + options->file + "' and '" + word.file +
                             "'); give one, or - for standard input");
      options->file = word.file;
      continue;
    }
    const std::string& name = word.name;
    const OptionSpec* spec = word.spec;
    if (!spec) return fail(err, "unknown option '" + name + "'; see muro-host --help");
    seen[spec - HOST_OPTIONS.data()] = true;
    chosen |= spec->selects;
    const char* value = word.value;
    if (!spec->argument) {
      if (word.inline_value) return fail(err, name + " takes no value");
      value = nullptr;
    } else if (!value) {
      return fail(err, name + " needs a value: give " + spec->give);
    }
    if (spec->apply && !spec->apply(options, value))
      return fail(err, std::string("bad value '") + value + "' for " + name + ": give " +
                           (spec->give_instead ? spec->give_instead : spec->give));
  }

  // Help goes with anything; a mode-choosing option is checked as its mode;
  // otherwise FILE says which run it is.
  if (chosen & MODE_HELP) {
    options->mode = MODE_HELP;
    return true;
  }
  if (chosen) {
    options->mode = static_cast<HostMode>(chosen & ~(chosen - 1));  // the first of them
    if (options->file)
      for (const OptionSpec& chooser : HOST_OPTIONS)
        if (chooser.selects == options->mode) return fail(err, alone_refusal(chooser));
  } else if (!options->file) {
    return fail(err, "no FILE given; give the text file to convert, or - for standard input");
  } else {
    options->mode = std::strcmp(options->file, "-") == 0 ? MODE_FILTER : MODE_FILE;
  }
  return check_combination(*options, seen, err);
}

bool owes_input_back(int argc, char** argv) {
  bool standard_input = false, other_mode = false, diff = false;
  WordReader words{argc, argv};
  for (Word word; words.read(&word);) {
    if (word.file) standard_input = standard_input || std::strcmp(word.file, "-") == 0;
    else if (word.spec && word.spec->selects) other_mode = true;
    else if (word.spec && std::strcmp(word.spec->name, "--diff") == 0) diff = true;
  }
  return standard_input && !other_mode && !diff;
}
