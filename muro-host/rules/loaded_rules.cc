#include "muro-host/rules/loaded_rules.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "rules/rule_fields.h"
#include "rules/table.h"

namespace {

// The rules the loader holds, taken into *loaded; the loader emptied.
void take_loaded_table(LoadedRules* loaded) {
  std::vector<std::string_view> texts;
  for (int i = 0; i < conversion_table.entry_count; ++i) {
    // Without a tab the loader lets the rule be the label itself, and the
    // converter takes that whole line as the operation.
    const char* rule = conversion_table.rule[i];
    const char* operation = operation_field(rule);
    char format[FORMAT_BUFFER_SIZE];
    rule_format(format, rule);
    loaded->rules.push_back({conversion_table.label[i], std::string(operation, std::strcspn(operation, "\t")), format});
  }
  free_table();
  for (const LoadedRule& rule : loaded->rules) {
    texts.push_back(rule.label);
    texts.push_back(rule.format);
  }
  loaded->encoding = decide_rule_encoding(texts);
}

}  // namespace

bool load_rules_of(const std::string& program, LoadedRules* loaded) {
  *loaded = {};
  // vizuzi finds its rule file beside the file it was loaded from, a
  // symbolic link resolved.
  char real[PATH_MAX];
  if (!realpath(program.c_str(), real) || load_table_from(real) != 0) return false;
  take_loaded_table(loaded);
  return true;
}

bool load_rules_file(const std::string& rule_file, LoadedRules* loaded) {
  *loaded = {};
  if (load_table_file(rule_file.c_str()) != 0) return false;
  take_loaded_table(loaded);
  return true;
}
