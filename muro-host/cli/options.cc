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
    if (spec.needs && !given(seen, spec.needs)) {
      const OptionSpec* needed = find_option(spec.needs, std::strlen(spec.needs));
      return fail(err, std::string(spec.name) + " needs " + spec.needs_what + "; give " + spec.needs +
                           (needed->give ? std::string(" ") + needed->give : "") + " as well");
    }
  }
  return true;
}

}  // namespace

bool parse_options(int argc, char** argv, HostOptions* options, std::string* err) {
  Given seen(HOST_OPTIONS.size(), false);
  unsigned chosen = 0;  // the modes the options chose
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options_done || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
      if (options->file)
        return fail(err, std::string("more than one FILE ('") + options->file + "' and '" + arg +
                             "'); give one, or - for standard input");
      options->file = arg;
      continue;
    }
    if (std::strcmp(arg, "--") == 0) {
      options_done = true;
      continue;
    }
    // "--name=value" or "--name value".
    const char* eq = std::strchr(arg, '=');
    std::string name = eq ? std::string(arg, eq) : std::string(arg);
    const OptionSpec* spec = find_option(name.data(), name.size());
    if (!spec) return fail(err, "unknown option '" + name + "'; see muro-host --help");
    seen[spec - HOST_OPTIONS.data()] = true;
    chosen |= spec->selects;
    const char* value = nullptr;
    if (!spec->argument) {
      if (eq) return fail(err, name + " takes no value");
    } else {
      value = eq ? eq + 1 : i + 1 < argc ? argv[++i] : nullptr;
      if (!value) return fail(err, name + " needs a value: give " + spec->give);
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
