#include "muro-host/rules/rule_bridge.h"

#include "muro-host/base/control_escape.h"
#include "rules/rule_fields.h"
#include "rules/table.h"

namespace {

// The longest format and the longest line that vizuzi reads whole.
constexpr std::size_t FORMAT_MAX = FORMAT_BUFFER_SIZE - 1;
constexpr std::size_t LINE_MAX_BYTES = WORK_BUFFER_SIZE - 1;

bool is_utf8_or_sjis(TextEncoding encoding) {
  return encoding == TextEncoding::UTF8 || encoding == TextEncoding::SHIFT_JIS;
}

// The copy's line for `rule`, written so that vizuzi takes it apart as it
// took the original: a rule whose label is its operation and which prints
// with "%f" is a line without a tab, as it may have been written.
std::string rule_line(const std::string& label, const std::string& operation, const std::string& format) {
  if (label == operation && format == DEFAULT_FORMAT) return label;
  if (operation.empty()) return label + "\t";  // nothing after the tabs: no operation, the default format
  return label + "\t" + operation + "\t" + format;
}

// What keeps `text` (the rule's `field`) from being carried into `to`;
// empty when nothing does. *out holds it carried.
std::string carry_field(const char* field, const std::string& text, TextEncoding from, TextEncoding to,
                        std::string* out) {
  std::string bad;
  if (convert_text(text, from, to, out, &bad)) return "";
  if (bad.starts_with("byte"))
    return std::string("its ") + field + " holds " + bad + ", which starts no " + encoding_name(from) +
           " character";
  return std::string("its ") + field + " holds " + bad + ", which " + encoding_name(to) + " has no character for";
}

// The format of an uncarried rule's line: plain text, no conversion in it,
// so that every numeric line would print as it, and a preview shows it.
std::string uncarried_format(TextEncoding to) {
  return std::string("(cannot be carried over to ") + encoding_name(to) + ")";
}

}  // namespace

bool bridge_needed(TextEncoding rule_file, TextEncoding text) {
  return is_utf8_or_sjis(rule_file) && is_utf8_or_sjis(text) && rule_file != text;
}

RuleBridge bridge_rules(const LoadedRules& loaded, TextEncoding text) {
  RuleBridge bridge;
  bridge.made = true;
  bridge.from = loaded.encoding;
  bridge.to = text;
  const TextEncoding from = loaded.encoding;
  for (std::size_t i = 0; i < loaded.rules.size(); ++i) {
    const LoadedRule& rule = loaded.rules[i];
    std::string label, operation, format;
    std::string why = carry_field("label", rule.label, from, text, &label);
    if (why.empty()) why = carry_field("operation", rule.operation, from, text, &operation);
    if (why.empty()) why = carry_field("format", rule.format, from, text, &format);
    if (why.empty() && format.size() > FORMAT_MAX)
      why = "its format would take " + std::to_string(format.size()) + " bytes in " + encoding_name(text) +
            ", past the " + std::to_string(FORMAT_MAX) + " that vizuzi reads";
    std::string line = why.empty() ? rule_line(label, operation, format) : "";
    if (why.empty() && line.size() > LINE_MAX_BYTES)
      why = "its line would take " + std::to_string(line.size()) + " bytes in " + encoding_name(text) +
            ", past the " + std::to_string(LINE_MAX_BYTES) + " that vizuzi reads";
    if (!why.empty()) {
      std::string tail = "\t=\t" + uncarried_format(text);
      line = convert_with_placeholders(rule.label, from, text, LINE_MAX_BYTES - tail.size()) + tail;
      bridge.uncarried.push_back(
          {static_cast<int>(i + 1), escape_controls(text_to_utf8(rule.label, from)), std::move(why)});
    }
    bridge.contents += line + "\n";
  }
  return bridge;
}

const UncarriedRule* uncarried_rule(const RuleBridge& bridge, int number) {
  for (const UncarriedRule& rule : bridge.uncarried)
    if (rule.number == number) return &rule;
  return nullptr;
}

std::string uncarried_refusal(const RuleBridge& bridge, const UncarriedRule& rule) {
  std::string words = "rule " + std::to_string(rule.number) + (rule.label.empty() ? "" : " (" + rule.label + ")");
  return words + " cannot be carried over to " + encoding_name(bridge.to) + ", the text's encoding: " + rule.why +
         "; pick another rule, or give --rules a rule file in " + encoding_name(bridge.to);
}
