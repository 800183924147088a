#include "muro-host/rules/rule_check.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "convert/format_spec.h"
#include "convert/read_number.h"
#include "muro-host/base/control_escape.h"
#include "muro-host/text/rule_encoding.h"
#include "rules/rule_fields.h"
#include "rules/rule_line.h"
#include "rules/table.h"

namespace {

// An entry line as the loader keeps it.
struct EntryLine {
  std::size_t number;       // its line in the file, from 1
  std::string text;         // the line's text, up to a zero byte
  std::size_t kept;         // bytes read into the buffer, zero bytes included
  std::size_t full_length;  // bytes the line held (up to the end of the bytes checked)
  bool tab_past_cut;        // its first tab lies past the bytes the loader keeps
  bool goes_on;             // it reaches the end of bytes cut from a longer file
  std::string_view label() const { return std::string_view(text).substr(0, text.find('\t')); }
  bool has_tab() const { return text.find('\t') != std::string::npos; }
  const char* rule() const { return has_tab() ? text.c_str() + text.find('\t') + 1 : text.c_str(); }
};

// What the loader reads of a file, and what it leaves unread.
struct Reading {
  std::vector<EntryLine> entries;  // the rules vizuzi loads, MAX_ENTRIES at most
  std::size_t ignored_first = 0;   // the line of the first rule past them
  std::size_t ignored_count = 0;
  std::size_t ctrl_z_line = 0;     // a Ctrl-Z among them with bytes after it
  std::size_t comment_count = 0;
};

Reading read_as_loader(std::string_view bytes, bool cut) {
  Reading reading;
  std::size_t next = 0, line_feeds = 0;
  bool ran_out = false;
  auto next_byte = [&]() -> int {
    if (next == bytes.size()) {
      ran_out = true;
      return EOF;
    }
    unsigned char c = static_cast<unsigned char>(bytes[next++]);
    if (c == '\n') ++line_feeds;
    return c;
  };
  char buffer[WORK_BUFFER_SIZE];
  for (bool at_end = false; !at_end;) {
    std::size_t number = line_feeds + 1, start = next;
    bool past_table = reading.entries.size() == MAX_ENTRIES;
    RuleLine line = read_rule_line(next_byte, buffer, sizeof buffer);
    at_end = line.at_end;
    if (at_end && next < bytes.size() && !past_table) reading.ctrl_z_line = number;
    if (!line.got_any) break;
    if (is_comment_line(buffer)) {
      ++reading.comment_count;
      continue;
    }
    if (past_table) {
      // vizuzi never reads these lines; they are only counted.
      if (reading.ignored_count++ == 0) reading.ignored_first = number;
      continue;
    }
    bool tab_kept = std::memchr(buffer, '\t', line.kept) != nullptr;
    bool tab_read = bytes.substr(start, next - start).find('\t') != std::string_view::npos;
    reading.entries.push_back(
        {number, buffer, line.kept, line.full_length, !tab_kept && tab_read, cut && ran_out});
  }
  return reading;
}

// The encodings of the file as a whole, for the checks of each text.
struct FileEncoding {
  TextEncoding encoding;
  bool some_utf8;  // some text is UTF-8 beyond ASCII
};

// A text quoted for a message: in UTF-8, tabs and other control bytes
// written as escapes, cut after QUOTE_CHARACTERS_MAX characters.
constexpr std::size_t QUOTE_CHARACTERS_MAX = 40;

// The encoding a text of the file is read in: the file's, or, in a file
// whose labels and formats are ASCII, the one that reads the text.
TextEncoding reading_of(const FileEncoding& file) {
  return file.encoding == TextEncoding::ASCII ? TextEncoding::UNKNOWN : file.encoding;
}

std::string quoted(std::string_view text, const FileEncoding& file) {
  std::string utf8 = text_to_utf8(text, reading_of(file));
  std::size_t end = 0, characters = 0;
  for (; end < utf8.size(); ++end) {
    bool starts_character = (static_cast<unsigned char>(utf8[end]) & 0xC0) != 0x80;
    if (starts_character && characters++ == QUOTE_CHARACTERS_MAX) break;
  }
  return '\'' + escape_controls(std::string_view(utf8).substr(0, end)) + (end < utf8.size() ? "...'" : "'");
}

// A text of the file in UTF-8 with the full-width forms of ASCII (U+FF01
// to U+FF5E) made ASCII and the full-width space (U+3000) made `space`: a
// Japanese input method types '＊', '２', '．', '％' and spaces that
// vizuzi reads only in ASCII. `found`: any was there; `found_space`: a
// U+3000 was.
struct HalfWidth {
  std::string text;
  bool found = false;
  bool found_space = false;
};

HalfWidth half_width(std::string_view utf8, char space) {
  HalfWidth out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
    unsigned code = i + 2 < utf8.size() && (byte(0) & 0xF0) == 0xE0
                        ? (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu)
                        : 0;
    if (code >= 0xFF01 && code <= 0xFF5E) {
      out.text += static_cast<char>(code - 0xFF01 + '!');
    } else if (code == 0x3000) {
      out.text += space;
      out.found_space = true;
    } else {
      out.text += utf8[i];
      continue;
    }
    out.found = true;
    i += 2;
  }
  return out;
}

// What a factor reads as, judged without ever faulting.
enum FactorKind { FACTOR_VALUE, FACTOR_ZERO, FACTOR_NOT_FINITE, FACTOR_BEYOND };

struct Factor {
  FactorKind kind = FACTOR_VALUE;
  NumberRead number;  // as the converter reads it, where read_number would fault too
};

Factor read_factor(const char* text) {
  Factor factor;
  factor.number = read_number_checked(text);
  long double value = factor.number.value;
  if (factor.number.overflow) factor.kind = FACTOR_BEYOND;
  else if (std::isnan(value) || std::isinf(value)) factor.kind = FACTOR_NOT_FINITE;
  else if (std::fabs(value) >= DBL_MAX) factor.kind = FACTOR_BEYOND;
  else if (value == 0) factor.kind = FACTOR_ZERO;
  return factor;
}

// What the rule of a line without a tab does: the whole line is its
// operation field, and its format is the default one.
std::string whole_line_effect(const char* line) {
  char op = line[0];
  if (op != '*' && op != '/') return "leaves numbers as they are and prints them with " + std::string(DEFAULT_FORMAT);
  Factor factor = read_factor(line + 1);
  std::string verb = op == '*' ? "multiplies by " : "divides by ";
  switch (factor.kind) {
    case FACTOR_ZERO:
      return op == '/' ? "divides by 0, so the first number converted ends the run with 'Divide by 0'"
                       : "multiplies by 0, so every number becomes 0";
    case FACTOR_NOT_FINITE:
      return verb + "a factor that is not a finite number";
    case FACTOR_BEYOND:
      return verb + "a factor beyond the largest number";
    case FACTOR_VALUE:
      break;
  }
  std::string read;
  for (char c : std::string_view(line + 1, factor.number.length))
    if (c != ',' && c != ' ') read += c;
  return verb + read + " and prints with " + DEFAULT_FORMAT;
}

class LineCheck {
 public:
  LineCheck(const EntryLine& entry, const FileEncoding& file, std::vector<RuleProblem>* problems)
      : entry_(entry), file_(file), problems_(problems) {}

  void run() {
    std::size_t before = problems_->size();
    check_line();
    if (entry_.text.empty()) return;
    check_label();
    if (!entry_.has_tab()) {
      check_without_tab();
      return;
    }
    const char* operation = operation_field(entry_.rule());
    if (check_operation(operation)) check_format();
    if (problems_->size() == before && format_field(entry_.rule()) == nullptr)
      problems_->push_back({entry_.number,
                            "the rule has no format, so it prints with %f, six decimals ('100' becomes "
                            "'100.000000'): add a tab and a format such as %.2f or %g if that is not what you want",
                            true});
  }

 private:
  HalfWidth half_width_of(std::string_view text, char space) const {
    return half_width(text_to_utf8(text, reading_of(file_)), space);
  }

  void report(std::string message) { problems_->push_back({entry_.number, std::move(message)}); }

  void check_line() {
    if (entry_.full_length > WORK_BUFFER_SIZE - 1)
      report("the line is " + std::string(entry_.goes_on ? "more than " : "") + std::to_string(entry_.full_length) +
             " bytes long and vizuzi reads only its first " +
             std::to_string(WORK_BUFFER_SIZE - 1) + ": shorten it");
    if (entry_.text.size() < entry_.kept)
      report("a zero byte at byte " + std::to_string(entry_.text.size() + 1) +
             " ends the line for vizuzi, which ignores the rest: remove the zero byte");
    else if (entry_.text.empty())
      report("the empty line makes an empty item in the pick-list: delete it, or start it with ';' to make it a comment");
  }

  void check_label() {
    std::string_view label = entry_.label();
    if (label.empty()) {
      report("there is no label before the tab, so the pick-list shows an empty item: write a label before the tab");
      return;
    }
    if (menu_width_after(MENU_MIN_WIDTH, label.size()) == MENU_MAX_WIDTH)
      report("the label is " + std::to_string(label.size()) + " bytes, which makes the pick-list its widest (" +
             std::to_string(MENU_MAX_WIDTH) + " columns), and no later label can widen it: shorten it to " +
             std::to_string(MENU_MAX_WIDTH - 2) + " bytes or fewer");
    check_encoding("label", label, "shows garbled in the pick-list");
    if (holds_controls(text_to_utf8(label, file_.encoding)))
      report("the label " + quoted(label, file_) +
             " holds control characters, which a terminal takes as commands (muro-host shows them as escapes): "
             "remove them");
    if (entry_.has_tab() && spaces_before_operation(label))
      report("the label " + quoted(label, file_) +
             " ends in spaces and an operation: use a tab, not spaces, between the label and the operation");
  }

  void check_encoding(const char* what, std::string_view text, const char* harm) {
    EncodingFit fit = encoding_fit(text);
    if (!fit.utf8 && !fit.shift_jis) {
      report(std::string("the ") + what + " is neither UTF-8 nor Shift-JIS text and " + harm +
             ": save the file as UTF-8 or as Shift-JIS");
    } else if (!counts_as_utf8(text) && file_.some_utf8) {
      report(std::string("the ") + what + " is not UTF-8 while other texts in the file are, so the file " +
             (file_.encoding == TextEncoding::SHIFT_JIS ? "is read as Shift-JIS" : "mixes encodings") +
             ": save the whole file in one encoding");
    }
  }

  // Two or more spaces, then '*' or '/' and a digit or point: an operation
  // typed with spaces where a tab belongs.
  static bool spaces_before_operation(std::string_view text) {
    for (std::size_t i = text.find("  "); i != std::string_view::npos; i = text.find("  ", i + 1)) {
      std::size_t op = text.find_first_not_of(' ', i);
      if (op == std::string_view::npos || op + 1 >= text.size()) return false;
      char next = text[op + 1];
      if ((text[op] == '*' || text[op] == '/') && ((next >= '0' && next <= '9') || next == '.')) return true;
    }
    return false;
  }

  void check_without_tab() {
    std::string_view text = entry_.text;
    std::size_t first = text.find_first_not_of(' ');
    // The loader lets the line be its label and its rule at once.
    std::string both = "the whole line is the label and also the operation: " + quoted(text, file_) + " " +
                       whole_line_effect(entry_.text.c_str());
    if (first != 0 && first != std::string_view::npos && text[first] == ';') {
      report("a space before ';' keeps the line from being a comment, so it becomes a rule: "
             "remove the spaces before ';'");
    } else if (entry_.tab_past_cut) {
      report("the first tab comes after byte " + std::to_string(WORK_BUFFER_SIZE - 1) +
             ", where vizuzi cuts the line, so " + both + ": shorten the label so that the tab comes within the "
             "first " + std::to_string(WORK_BUFFER_SIZE - 1) + " bytes");
    } else if (half_width_of(text, ' ').found_space) {
      report("there is no tab, and full-width spaces (U+3000) stand where the tabs belong, so " + both +
             "; use a tab, not a full-width space, between the label and the operation and before the format");
    } else if (spaces_before_operation(text)) {
      report("there is no tab, and spaces stand where the tabs belong, so " + both +
             "; use a tab, not spaces, between the label and the operation and before the format");
    } else {
      report("there is no tab, so " + both + "; separate the label, the operation and the format with tabs");
    }
  }

  // False when there is no operation field, and so no format field either.
  bool check_operation(const char* operation) {
    std::string_view field(operation, std::strcspn(operation, "\t"));
    if (field.empty()) {
      report("there is no operation after the tab, so numbers are only printed again with %f: write one "
             "such as '*2' or '/2.54', or '=' for no change");
      return false;
    }
    if (full_width_operation(operation, field)) return true;
    char first = field[0];
    if (first == '*' || first == '/') {
      check_factor(operation, field);
    } else if (first == '%') {
      report("the format " + quoted(field, file_) + " stands where the operation belongs, so numbers are left as they are and "
             "printed with %f: write an operation before it ('=' for no change) and a tab");
      return true;
    } else if (first != '=' && first != '-') {
      std::size_t op = field.find_first_not_of(' ');
      bool spaced = op != std::string_view::npos && (field[op] == '*' || field[op] == '/');
      report("the operation " + quoted(field, file_) +
             (spaced ? " starts with a space, so numbers are left as they are: write the operator first"
                     : " is neither '*' nor '/', so numbers are left as they are: write '*' or '/' and a "
                       "factor, as in '*2', or '=' for no change"));
    }
    if (holds_format_after_spaces(field))
      report("the operation " + quoted(field, file_) +
             " holds a format after spaces, so vizuzi takes it as part of the operation and prints with %f: "
             "use a tab, not spaces, before the format");
    return true;
  }

  // An operation written with full-width characters, told with what
  // vizuzi makes of it and its ASCII; false when it has none.
  bool full_width_operation(const char* operation, std::string_view field) {
    HalfWidth ascii = half_width_of(field, '\t');
    if (!ascii.found) return false;
    char op = field[0];
    std::string effect = "numbers are left as they are";
    if (op == '*' || op == '/') {
      Factor factor = read_factor(operation + 1);
      std::string_view read = field.substr(1, std::min(factor.number.length, field.size() - 1));
      effect = factor.kind != FACTOR_ZERO ? "the operation reads as '" + std::string(1, op) + std::string(read) + "'"
               : op == '/'                ? "the first number converted ends the run with 'Divide by 0'"
                                          : "every number becomes 0";
    }
    report("the operation " + quoted(field, file_) + " is written with full-width characters" +
           (ascii.found_space ? ", a full-width space (U+3000) where a tab belongs" : "") +
           ", which vizuzi does not read as an operator, digits or a tab, so " + effect + ": write '" +
           escape_controls(ascii.text) + "' instead" + (ascii.found_space ? " (\\t: a tab)" : ""));
    return true;
  }

  // A format typed after the operation with spaces instead of a tab.
  static bool holds_format_after_spaces(std::string_view field) {
    std::size_t space = field.find(' ');
    return space != std::string_view::npos && field.find('%', space) != std::string_view::npos;
  }

  void check_factor(const char* operation, std::string_view field) {
    char op = field[0];
    std::string_view written = field.substr(1);
    std::string shown = quoted(written, file_);
    // The factor is read from the operator on to the end of the rule, as
    // applying the rule reads it.
    Factor factor = read_factor(operation + 1);
    if (factor.kind == FACTOR_BEYOND) {
      report("the factor " + shown + " is beyond the largest number (about 1.8e308): write a smaller one");
    } else if (factor.kind == FACTOR_NOT_FINITE) {
      report("the factor " + shown + " is not a finite number: write a plain number, as in '" + op + "2'");
    } else if (factor.kind == FACTOR_ZERO) {
      bool any_digit = written.find_first_of("0123456789") != std::string_view::npos;
      bool nonzero_digit = written.find_first_of("123456789") != std::string_view::npos;
      std::string harm = op == '/' ? "the first number converted ends the run with 'Divide by 0'"
                                   : "every number becomes 0";
      if (!any_digit)
        report(std::string("there is no number after the '") + op + "', so the factor reads as 0 and " + harm +
               ": write the factor right after the '" + op + "', as in '" + op + "2'");
      else if (op == '/' || nonzero_digit)
        report("the factor " + shown + " reads as 0, so " + harm +
               ": write a number other than 0 right after the '" + op + "'");
      else
        check_factor_end(op, written, factor.number);
    } else {
      check_factor_end(op, written, factor.number);
    }
  }

  // What follows the number in the operation field, which vizuzi ignores,
  // and a comma that likely stands for a decimal point.
  void check_factor_end(char op, std::string_view written, const NumberRead& number) {
    std::size_t length = std::min(number.length, written.size());
    std::string_view rest = written.substr(length);
    std::string_view read = written.substr(0, length);
    read.remove_prefix(std::min(read.find_first_not_of(' '), read.size()));
    if (rest.find_first_not_of(' ') != std::string_view::npos) {
      if (holds_format_after_spaces(written)) return;  // check_operation says so
      std::string_view ignored = rest.substr(rest.find_first_not_of(' '));
      report("the factor " + quoted(written, file_) + " is read only as far as " + quoted(read, file_) +
             " and vizuzi ignores " + quoted(ignored, file_) + ", so the operation reads as '" + op +
             std::string(read) + "': write the factor as one number, and a tab before anything after it");
      return;
    }
    std::string_view mantissa = written.substr(number.mantissa_start, number.mantissa_end - number.mantissa_start);
    std::size_t comma = mantissa.rfind(',');
    std::size_t after = mantissa.size() - (comma + 1);
    if (comma == std::string_view::npos || number.exponent_written || after < 1 || after > 2) return;
    std::string as_read;
    for (char c : mantissa)
      if (c != ',') as_read += c;
    report("the factor " + quoted(written, file_) + " seems to hold a decimal comma: write the decimal point as '.'; "
           "commas are ignored, so " + std::string(mantissa) + " reads as " + as_read);
  }

  void check_format() {
    const char* field = format_field(entry_.rule());
    if (field == nullptr) return;  // the default format
    std::size_t length = std::strlen(field);
    if (length > FORMAT_BUFFER_SIZE - 1)
      report("the format is " + std::to_string(length) + " bytes and vizuzi uses only its first " +
             std::to_string(FORMAT_BUFFER_SIZE - 1) + ": shorten it");
    // What vizuzi prints with: the format as the rule gives it, cut.
    char format[FORMAT_BUFFER_SIZE];
    rule_format(format, entry_.rule());
    check_encoding("format", format, "puts bytes of neither encoding into the text");
    if (holds_controls(text_to_utf8(format, file_.encoding)))
      report("the format " + quoted(format, file_) +
             " holds control characters, which are written into the text with every number: remove them "
             "(a tab may stay)");
    check_conversions(format);
  }

  // The conversions as printing scans them (scan_format): the first valid
  // one prints the number; from an invalid one, or a second one, on, the
  // rest is text.
  void check_conversions(const char* format) {
    bool converted = false;
    const char* as_text = nullptr;  // where the rest turned to text
    bool second = false;
    scan_format(
        format, [](char) {}, [&](const ConversionSpec&) { converted = true; },
        [&](const char* at, bool after_conversion) {
          as_text = at;
          second = after_conversion;
        });
    if ((as_text || !converted) && full_width_conversion(format, converted)) return;
    if (as_text) {
      std::string written = conversion_text(as_text);
      if (second)
        report("the second conversion " + quoted(written, file_) +
               " prints as text, as a format prints the number once: remove it, or write %% for a percent sign");
      else
        report("the conversion " + quoted(written, file_) + " prints as text, not the number" +
               conversion_advice(written));
    } else if (!converted) {
      report("the format " + quoted(format, file_) +
             " has no conversion, so the number is not printed: add one such as %f, %.2f or %g");
    }
  }

  // A format whose conversion is written with full-width characters
  // ('％.２f', '%.２f'), told with that conversion in ASCII; false when it
  // has none. `converted`: another conversion prints the number.
  bool full_width_conversion(const char* format, bool converted) {
    std::string utf8 = text_to_utf8(format, reading_of(file_));
    // From the first percent sign of either width through the flags, width
    // and precision of either width, and the letter.
    std::size_t start = std::min(utf8.find('%'), utf8.find("\xEF\xBC\x85"));  // U+FF05
    if (start == std::string::npos) return false;
    std::string meant;
    bool found = false;
    for (std::size_t at = start, size; at < utf8.size(); at += size) {
      size = std::max<std::size_t>(utf8_character_size(std::string_view(utf8).substr(at)), 1);
      HalfWidth c = half_width(std::string_view(utf8).substr(at, size), ' ');
      char ascii = c.text.size() == 1 ? c.text[0] : '\0';
      bool letter = at != start && ascii != '\0' && std::strchr("fFeEgG", ascii);
      if (!letter && !(at == start ? ascii == '%' : ascii != '\0' && std::strchr("-+ #0123456789.", ascii))) break;
      meant += ascii;
      found = found || c.found;
      if (letter) break;
    }
    if (!found || meant.size() < 2) return false;
    report("the format " + quoted(format, file_) + " writes its conversion with full-width characters, which " +
           "printing does not read, so " + (converted ? "it prints as text" : "the number is not printed") +
           ": write '" + meant + "' instead");
    return true;
  }

  // The conversion that starts at `p` as its writer meant it: flags,
  // width, precision and size letters, '*' and 'L' included, and the byte
  // after them.
  static std::string conversion_text(const char* p) {
    std::size_t n = 1 + std::strspn(p + 1, "-+ #0123456789.*hHlNFL");
    if (p[n] != '\0') ++n;
    return std::string(p, n);
  }

  // Why a conversion prints as text, if it is plain, and what to write.
  static const char* conversion_advice(const std::string& written) {
    char letter = written.back();
    if (written.find('*') != std::string::npos)
      return " (a width or precision from '*' has nothing to take): write it out, as in %8.2f";
    if (written.find('L') != std::string::npos) return " ('L' asks for a long double): drop the 'L'";
    if (std::strchr("diouxXc", letter)) return " (it asks for a whole number): write %.0f for one without decimals";
    if (written.size() == 1 || std::strchr("-+ #0123456789.hHlNF", letter))
      return ": write %% for a percent sign, or end the conversion with f, e or g";
    return ": write %f, %e or %g, or %% for a percent sign";
  }

  const EntryLine& entry_;
  const FileEncoding& file_;
  std::vector<RuleProblem>* problems_;
};

// The texts that tell the file's encoding: the labels shown and the formats
// written into the text.
FileEncoding file_encoding(const std::vector<EntryLine>& entries) {
  std::vector<std::string> formats;
  std::vector<std::string_view> texts;
  formats.reserve(entries.size());
  for (const EntryLine& entry : entries) {
    texts.push_back(entry.label());
    char format[FORMAT_BUFFER_SIZE];
    rule_format(format, entry.rule());
    formats.push_back(format);
  }
  texts.insert(texts.end(), formats.begin(), formats.end());
  FileEncoding file{decide_rule_encoding(texts), false};
  for (std::string_view text : texts) file.some_utf8 = file.some_utf8 || (!is_ascii(text) && counts_as_utf8(text));
  return file;
}

// Lines ended by CR alone, as old Mac files have them: no line feed up to
// where the file ends for vizuzi, and text on both sides of a CR.
bool lines_split_by_cr_alone(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(static_cast<char>(CTRL_Z)));
  if (bytes.find('\n') != std::string_view::npos) return false;
  std::size_t cr = bytes.find('\r', bytes.find_first_not_of('\r'));
  return cr != std::string_view::npos && bytes.find_first_not_of('\r', cr) != std::string_view::npos;
}

}  // namespace

std::vector<RuleProblem> check_rules(std::string_view bytes, bool cut) {
  Reading reading = read_as_loader(bytes, cut);
  FileEncoding file = file_encoding(reading.entries);
  std::vector<RuleProblem> problems;
  if (bytes.starts_with("\xEF\xBB\xBF"))
    problems.push_back({1, "the file starts with a UTF-8 byte-order mark, which vizuzi reads as part of the first "
                           "line; save the file as UTF-8 without BOM"});
  if (reading.entries.empty() && !cut)
    problems.push_back({1, std::string(reading.comment_count > 0 ? "the file holds only comments, no rule"
                                                                  : "the file holds no rule") +
                               ", so the pick-list is empty and no run converts anything: a rule file needs at "
                               "least one rule, a line LABEL<TAB>*FACTOR<TAB>FORMAT such as "
                               "'double<TAB>*2<TAB>%g'"});
  if (lines_split_by_cr_alone(bytes))
    problems.push_back({1, "the lines are separated by carriage returns alone, and vizuzi drops every carriage "
                           "return, so it reads the whole file as one line, one rule: end each line with a line "
                           "feed (LF or CR LF)"});
  for (const EntryLine& entry : reading.entries) LineCheck(entry, file, &problems).run();
  if (reading.ctrl_z_line != 0)
    problems.push_back({reading.ctrl_z_line,
                        "a Ctrl-Z byte (0x1A) ends the file for vizuzi, which ignores everything after it: remove it"});
  if (reading.ignored_count > 0) {
    std::string first = std::to_string(MAX_ENTRIES + 1);
    std::string which = reading.ignored_count == 1
                            ? "rule " + first + " is"
                            : "rules " + first + " to " + std::to_string(MAX_ENTRIES + reading.ignored_count) + " are";
    problems.push_back({reading.ignored_first, which + " ignored, as vizuzi reads at most " +
                                                   std::to_string(MAX_ENTRIES) +
                                                   " rules: remove the rest, or start them with ';' to keep them as comments"});
  }
  return problems;
}

std::vector<std::vector<RuleProblem>> problems_of_each_rule(std::string_view bytes, bool cut) {
  std::vector<RuleProblem> problems = check_rules(bytes, cut);
  std::vector<std::vector<RuleProblem>> each;
  for (const EntryLine& entry : read_as_loader(bytes, cut).entries) {
    each.emplace_back();
    for (const RuleProblem& problem : problems)
      if (problem.line == entry.number) each.back().push_back(problem);
  }
  return each;
}

std::string format_rule_problems(std::span<const RuleProblem> problems, std::string_view file_name) {
  std::string name = escape_controls(file_name);
  std::string out;
  std::size_t listed = std::min(problems.size(), RULE_PROBLEMS_LISTED_MAX);
  for (std::size_t i = 0; i < listed; ++i)
    out += name + ":" + std::to_string(problems[i].line) + ": " + (problems[i].note ? "note: " : "") +
           problems[i].message + "\n";
  if (problems.size() > listed)
    out += name + ": ... and " + std::to_string(problems.size() - listed) + " more problems\n";
  return out;
}
