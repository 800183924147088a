#include "muro-host/cli/options.h"

#include <cstring>

const char HOST_USAGE[] =
    "Usage: muro-host [OPTION]... FILE\n"
    "       muro-host --list [--program PATH]\n"
    "Runs vizuzi on the text of FILE and saves the converted text in place.\n"
    "With FILE -, reads the text from standard input and writes it to standard output.\n"
    "\n"
    "  --pick N              answer the pick-list with item N (see --list)\n"
    "  --menu-answer S,I     answer the pick-list with status word S and item I,\n"
    "                        or nothing when the program shows none\n"
    "  --list                print the rules' item numbers and labels, convert nothing\n"
    "  --cursor LINE         put the cursor on LINE (from 1; default 1)\n"
    "  --block FIRST:LAST    mark lines FIRST to LAST as the block\n"
    "  --block-follows-cursor  the block's far end follows the cursor\n"
    "  --program PATH        start PATH instead of the vizuzi beside muro-host\n"
    "  --trace FILE          write one line per request of the program to FILE\n"
    "  --backup              keep the original file as FILE~\n"
    "  --timeout SECONDS     end the program when it sends nothing for SECONDS\n"
    "  -h, --help            show this help\n"
    "\n"
    "Without --pick or --menu-answer, the pick-list is shown on the terminal when\n"
    "standard input and output are one (arrows or the item's number move, Enter\n"
    "chooses, Esc or q leaves); without a terminal, give --pick.\n"
    "\n"
    "FILE is only rewritten when vizuzi ends with status 0 and changed the text.\n"
    "With -, standard output always receives a whole text: the converted text when\n"
    "vizuzi ends with status 0 or 3 (3: the lines before the fault are converted),\n"
    "and the input unchanged in every other case.\n"
    "\n"
    "Exit status: vizuzi's own (0 done, 3 arithmetic fault, ...); 2 for muro-host's\n"
    "errors, a broken link, or a program ended by a signal. A signal to muro-host\n"
    "ends it by that signal (a shell shows 128+N: 130 after Ctrl-C), FILE as it was.\n";

namespace {

bool parse_int(const char* text, long low, long high, long* value) {
  if (!text || !*text) return false;
  bool negative = *text == '-';
  const char* p = negative ? text + 1 : text;
  if (!*p) return false;
  long v = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > 1000000) return false;
  }
  if (negative) v = -v;
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

// Splits "A<sep>B" into two integers within [low, high].
bool parse_pair(const char* text, char separator, long low, long high, long* a, long* b) {
  const char* sep = text ? std::strchr(text, separator) : nullptr;
  if (!sep) return false;
  std::string first(text, sep);
  return parse_int(first.c_str(), low, high, a) && parse_int(sep + 1, low, high, b);
}

bool bad_value(const char* option, const char* value, const char* wanted, std::string* err) {
  *err = std::string("bad value '") + value + "' for " + option + ": give " + wanted;
  return false;
}

}  // namespace

bool parse_options(int argc, char** argv, HostOptions* options, std::string* err) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options_done || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
      if (options->file) {
        *err = std::string("more than one FILE ('") + options->file + "' and '" + arg +
               "'); give one, or - for standard input";
        return false;
      }
      options->file = arg;
      continue;
    }
    if (std::strcmp(arg, "--") == 0) {
      options_done = true;
      continue;
    }
    // "--name=value" or "--name value".
    std::string name = arg;
    const char* value = nullptr;
    bool inline_value = false;
    if (std::size_t eq = name.find('='); eq != std::string::npos) {
      value = arg + eq + 1;
      name.resize(eq);
      inline_value = true;
    }
    auto take_value = [&]() -> const char* {
      if (inline_value) return value;
      if (i + 1 < argc) return argv[++i];
      return nullptr;
    };
    auto no_value = [&]() {
      if (!inline_value) return true;
      *err = name + " takes no value";
      return false;
    };
    auto flag_value = [&](const char* wanted) -> const char* {
      const char* v = take_value();
      if (!v) *err = name + " needs a value: give " + wanted;
      return v;
    };
    long a = 0, b = 0;
    if (name == "--help" || name == "-h") {
      if (!no_value()) return false;
      options->help = true;
    } else if (name == "--list") {
      if (!no_value()) return false;
      options->list = true;
    } else if (name == "--backup") {
      if (!no_value()) return false;
      options->backup = true;
    } else if (name == "--block-follows-cursor") {
      if (!no_value()) return false;
      options->block_follows_cursor = true;
    } else if (name == "--pick") {
      const char* v = flag_value("an item number from 1");
      if (!v) return false;
      if (!parse_int(v, 1, 32767, &a)) return bad_value("--pick", v, "an item number from 1", err);
      options->menu = MENU_PICK;
      options->pick = static_cast<int>(a);
    } else if (name == "--menu-answer") {
      const char* v = flag_value("STATUS,ITEM");
      if (!v) return false;
      if (!parse_pair(v, ',', -32768, 65535, &a, &b))
        return bad_value("--menu-answer", v, "STATUS,ITEM, two numbers such as 0,2", err);
      options->menu = MENU_FIXED_ANSWER;
      options->answer_status = static_cast<uint16_t>(a);
      options->answer_item = static_cast<uint16_t>(b);
    } else if (name == "--cursor") {
      const char* v = flag_value("a line number from 1");
      if (!v) return false;
      if (!parse_int(v, 1, 32767, &a))
        return bad_value("--cursor", v, "a line number from 1 to 32767", err);
      options->cursor_line = static_cast<int>(a);
    } else if (name == "--block") {
      const char* v = flag_value("FIRST:LAST");
      if (!v) return false;
      if (!parse_pair(v, ':', 1, 32767, &a, &b))
        return bad_value("--block", v, "FIRST:LAST, two line numbers from 1 such as 5:10", err);
      options->block = true;
      options->block_first = static_cast<int>(a);
      options->block_last = static_cast<int>(b);
    } else if (name == "--program") {
      const char* v = flag_value("the path of the program to start");
      if (!v) return false;
      if (!*v) return bad_value("--program", v, "the path of the program to start", err);
      options->program = v;
    } else if (name == "--trace") {
      const char* v = flag_value("the file to write the trace to");
      if (!v) return false;
      if (!*v) return bad_value("--trace", v, "the file to write the trace to", err);
      options->trace = v;
    } else if (name == "--timeout") {
      const char* v = flag_value("a number of seconds");
      if (!v) return false;
      if (!parse_int(v, 1, 86400, &a))
        return bad_value("--timeout", v, "a number of seconds from 1 to 86400", err);
      options->timeout_seconds = static_cast<int>(a);
    } else {
      *err = "unknown option '" + name + "'; see muro-host --help";
      return false;
    }
  }
  if (options->help) return true;
  if (options->list) {
    const HostOptions plain;
    bool only_program = !options->file && options->menu == plain.menu && !options->trace &&
                        options->cursor_line == plain.cursor_line && !options->block &&
                        !options->block_follows_cursor && !options->backup &&
                        options->timeout_seconds == plain.timeout_seconds;
    if (!only_program) {
      *err = "--list converts nothing, so it takes no FILE and no option but --program; give it alone";
      return false;
    }
    return true;
  }
  if (!options->file) {
    *err = "no FILE given; give the text file to convert, or - for standard input";
    return false;
  }
  if (options->block_follows_cursor && !options->block) {
    *err = "--block-follows-cursor needs a block; give --block FIRST:LAST as well";
    return false;
  }
  if (options->backup && std::strcmp(options->file, "-") == 0) {
    *err = "--backup keeps a file's old text, and - names no file; leave --backup out";
    return false;
  }
  return true;
}
