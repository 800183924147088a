/*
 * Prints a program's rules as numbered, tab-separated UTF-8 lines, gathered in one string first so
 * that a single write decides the exit status.
 */
#include "muro-host/rules/rule_list.h"

#include "muro-host/cli/exit_status.h"
#include "muro-host/cli/say.h"
#include "muro-host/output/stdout_write.h"
#include "muro-host/rules/loaded_rules.h"

// Doubling the backslash keeps a real tab, written \t, apart from a backslash and a t in the rule,
// written \\t.
std::string list_field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

int list_rules(const std::string& program, const RuleSource& rules, bool quiet) {
  LoadedRules loaded;
  if (!rules.present || !load_rules_of(program, &loaded)) {
    say_error("no rule file " + rules.path + " to list; write one there, or give --rules FILE");
    return HOST_ERROR_STATUS;
  }
  say_note(rules.description, quiet);
  std::string out;
  for (std::size_t i = 0; i < loaded.rules.size(); ++i) {
    const LoadedRule& rule = loaded.rules[i];
    out += std::to_string(i + 1);
    for (const std::string* field : {&rule.label, &rule.operation, &rule.format}) {
      out += '\t';
      // Converted before escaping: a Shift-JIS character's second byte can be 0x5C, which
      // list_field would double as a backslash.
      out += list_field(text_to_utf8(*field, loaded.encoding));
    }
    out += '\n';
  }
  return write_stdout_or_say(out) ? HOST_DONE_STATUS : HOST_ERROR_STATUS;
}
