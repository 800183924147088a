#include "muro-host/rules/rule_list.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "muro-host/cli/exit_status.h"
#include "muro-host/cli/say.h"
#include "muro-host/preview/preview_runner.h"
#include "muro-host/rules/rule_encoding.h"
#include "host/line_limits.h"
#include "rules/rule_fields.h"
#include "rules/rule_path.h"
#include "rules/table.h"

namespace {

// One rule as the list shows it, in the rule file's bytes.
struct ListedRule {
  std::string label;
  std::string operation;
  std::string format;
};

std::vector<ListedRule> loaded_rules() {
  std::vector<ListedRule> rules;
  for (int i = 0; i < conversion_table.entry_count; ++i) {
    const char* rule = conversion_table.rule[i];
    const char* operation = operation_field(rule);
    char format[FORMAT_BUFFER_SIZE];
    rule_format(format, rule);
    rules.push_back({conversion_table.label[i], std::string(operation, std::strcspn(operation, "\t")),
                     format});
  }
  return rules;
}

// Labels and formats decide, as the program prints them into the text.
TextEncoding rule_file_encoding(const std::vector<ListedRule>& rules) {
  std::vector<std::string_view> texts;
  for (const ListedRule& rule : rules) {
    texts.push_back(rule.label);
    texts.push_back(rule.format);
  }
  return decide_rule_encoding(texts);
}

void append_field(std::string* out, std::string_view field) {
  out->push_back('\t');
  for (char c : field) {
    if (c == '\t') *out += "\\t";
    else if (c == '\\') *out += "\\\\";
    else out->push_back(c);
  }
}

// The sample field: the program's line in UTF-8, unless it is the sample
// itself, which came in UTF-8 already.
std::string sample_field(const RulePreview& preview, const std::string& sample,
                         TextEncoding encoding) {
  if (preview.kind == PREVIEW_LINE && preview.text != sample) return text_to_utf8(preview.text, encoding);
  return preview.text;
}

// The sample becomes the one line of a text, so it must be one the editor
// could hold.
bool check_sample(const char* sample, std::string* err) {
  std::size_t length = std::strlen(sample);
  if (length > LINE_TEXT_MAX) {
    *err = "--sample takes a line of at most " + std::to_string(LINE_TEXT_MAX) + " bytes, not " +
           std::to_string(length) + "; give a shorter line";
    return false;
  }
  if (std::strpbrk(sample, "\r\n")) {
    *err = "--sample takes one line, without a line break; give the line alone";
    return false;
  }
  return true;
}

}  // namespace

int list_rules(const char* given_program, const char* sample) {
  std::string err;
  if (sample && !check_sample(sample, &err)) {
    say_error(err);
    return HOST_ERROR_STATUS;
  }
  // vizuzi finds its rule file beside the file it was loaded from, a
  // symbolic link resolved; so does the list.
  char resolved[PATH_MAX];
  if (!realpath(given_program, resolved)) {
    say_error(std::string("cannot list the rules of ") + given_program + ": " +
              std::strerror(errno) + " (build vizuzi, or give the right --program PATH)");
    return HOST_ERROR_STATUS;
  }
  const char* program = resolved;
  if (load_table_from(program) != 0) {
    char name[PATH_MAX];
    std::string file = rule_file_name(program, name, sizeof name) ? name : std::string(program) + ".cfg";
    say_error("no rule file " + file + " to list; write one beside " + program);
    return HOST_ERROR_STATUS;
  }
  std::vector<ListedRule> rules = loaded_rules();
  free_table();
  TextEncoding encoding = rule_file_encoding(rules);
  std::vector<RulePreview> previews;
  if (sample) previews = run_previews(given_program, sample, static_cast<int>(rules.size()));

  std::string out;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    out += std::to_string(i + 1);
    append_field(&out, text_to_utf8(rules[i].label, encoding));
    append_field(&out, text_to_utf8(rules[i].operation, encoding));
    append_field(&out, text_to_utf8(rules[i].format, encoding));
    if (sample) append_field(&out, sample_field(previews[i], sample, encoding));
    out += '\n';
  }
  bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0;
  if (!written) {
    say_error("cannot write the list to standard output");
    return HOST_ERROR_STATUS;
  }
  return HOST_DONE_STATUS;
}
