// load_table on any rule-file contents, read from a real file as the program
// reads it (the bytes are written as the rule file of a program path in a
// scratch directory). Checked besides running clean under the sanitizers,
// LeakSanitizer included:
// - the table holds what the file's lines say by the plain rules, worked out
//   here on the side: carriage returns gone, a Ctrl-Z ending the file, ';'
//   lines skipped, a line cut at 255 bytes and at a zero byte, split at its
//   first tab, at most 20 entries, and the pick-list width grown in file
//   order;
// - each entry's label and rule are zero-terminated texts of at most 255
//   bytes inside the entry's own heap block;
// - each rule then goes through the conversion pass's steps: rule_format
//   gives the format field (or "%f") cut to 80 bytes, apply_rule either
//   gives a value or raises an arithmetic fault, and the value prints into
//   a line buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/fault.h"
#include "convert/print_number.h"
#include "fault_catch.h"
#include "rules/rule_fields.h"
#include "rules/table.h"

namespace {

constexpr std::size_t LINE_TEXT_KEPT = WORK_BUFFER_SIZE - 1;
constexpr char CTRL_Z = 0x1A;
constexpr std::size_t LINE_CAPACITY = 2048;

std::string scratch_dir;
std::string program_path;
std::string rule_file_path;

void remove_scratch() {
  std::remove(rule_file_path.c_str());
  rmdir(scratch_dir.c_str());
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

struct Expected {
  std::vector<std::string> lines;  // entry lines: label, tab, rule
  int width = MENU_MIN_WIDTH;
};

Expected expected_table(const std::uint8_t* data, std::size_t size) {
  Expected e;
  std::string text;
  for (std::size_t i = 0; i < size && data[i] != CTRL_Z; ++i)
    if (data[i] != '\r') text += static_cast<char>(data[i]);
  std::size_t at = 0;
  while (at < text.size() && e.lines.size() < MAX_ENTRIES) {
    std::size_t feed = text.find('\n', at);
    std::size_t end = feed == std::string::npos ? text.size() : feed;
    std::string line = text.substr(at, end - at).substr(0, LINE_TEXT_KEPT);
    line = line.substr(0, line.find('\0'));
    at = end + 1;
    if (!line.empty() && line[0] == ';') continue;
    e.lines.push_back(line);
    int label = static_cast<int>(line.find('\t') == std::string::npos ? line.size() : line.find('\t'));
    if (e.width < label) e.width = label + 1 > 127 ? 127 : label + 1;
  }
  return e;
}

std::string expected_format(const char* rule) {
  const char* p = rule;
  while (*p == '\t') ++p;
  while (*p != '\0' && *p != '\t') ++p;
  while (*p == '\t') ++p;
  if (*p == '\0') return DEFAULT_FORMAT;
  return std::string(p).substr(0, FORMAT_BUFFER_SIZE - 1);
}

void check_entry(int i, const std::string& line) {
  const char* label = conversion_table.label[i];
  const char* rule = conversion_table.rule[i];
  std::size_t label_length = std::strlen(label);
  std::size_t tab = line.find('\t');
  bool rule_placed = tab == std::string::npos ? rule == label : rule == label + label_length + 1;
  std::string got = tab == std::string::npos ? std::string(label) : std::string(label) + '\t' + rule;
  if (!rule_placed || got != line || label_length > LINE_TEXT_KEPT || std::strlen(rule) > LINE_TEXT_KEPT)
    fail("entry " + std::to_string(i) + " reads \"" + got + "\", the file says \"" + line + "\"");

  rule_format(format_buffer, rule);
  if (std::memchr(format_buffer, 0, FORMAT_BUFFER_SIZE) == nullptr || expected_format(rule) != format_buffer)
    fail("rule \"" + std::string(rule) + "\" gave the format \"" + format_buffer + "\"");

  // The pass's steps on one line's value. A fault is a designed outcome:
  // it would end the run with status 3.
  double value = 1250.0;
  ArithmeticFault kind;
  if (fault_caught([&] { value = apply_rule(rule, value); }, &kind)) return;
  char* line_buffer = static_cast<char*>(std::malloc(LINE_CAPACITY));
  print_number(line_buffer, LINE_CAPACITY, format_buffer, value);
  if (!std::memchr(line_buffer, 0, LINE_CAPACITY)) fail("printed line has no zero byte");
  std::free(line_buffer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_fp_environment();
  char dir[] = "/tmp/vizuzi-load-table-fuzz-XXXXXX";
  if (!mkdtemp(dir)) fail("cannot make a scratch directory");
  scratch_dir = dir;
  program_path = scratch_dir + "/vizuzi";
  rule_file_path = program_path + ".cfg";
  std::atexit(remove_scratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(rule_file_path.c_str(), "wb");
  if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
    fail("cannot write " + rule_file_path);

  if (load_table_from(program_path.c_str()) != 0) fail("load_table_from did not open the rule file");
  Expected e = expected_table(data, size);
  if (conversion_table.entry_count != static_cast<int>(e.lines.size()))
    fail("loaded " + std::to_string(conversion_table.entry_count) + " entries, the file holds " +
         std::to_string(e.lines.size()));
  for (int i = 0; i < conversion_table.entry_count; ++i) check_entry(i, e.lines[i]);
  if (conversion_table.menu.width != e.width)
    fail("pick-list width " + std::to_string(conversion_table.menu.width) + ", expected " +
         std::to_string(e.width));

  // One table per run in the program; here the next input starts afresh.
  free_table();
  return 0;
}
