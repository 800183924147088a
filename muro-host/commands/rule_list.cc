#include "muro-host/commands/rule_list.h"

#include <cstring>
#include <vector>

#include "host/line_limits.h"
#include "muro-host/base/control_escape.h"
#include "muro-host/base/exit_status.h"
#include "muro-host/base/say.h"
#include "muro-host/output/stdout_write.h"
#include "muro-host/preview/preview_failure.h"
#include "muro-host/preview/preview_runner.h"
#include "muro-host/menu/sample_line.h"
#include "muro-host/rules/loaded_rules.h"
#include "muro-host/base/signal_guard.h"
#include "muro-host/text/host_text.h"
#include "muro-host/text/text_encoding.h"
#include "muro-host/text/text_read.h"

namespace {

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

// The line of --sample-from's text that the pick-list would preview, read
// and split as a run reads its text; false with *err set when a run would
// refuse the text.
bool sample_of_text(const ListSample& from, TextEncoding rule_file, PreviewSample* sample, TextEncoding* encoding,
                    std::string* err) {
  std::string bytes;
  FileStamp stamp;
  bool read = read_text_source(from.source, HOST_TEXT_BYTES_MAX, &bytes, &stamp, err);
  // Standard input is read as a filter's, owed back on a signal; a list
  // owes it nothing, and the bytes go with this function.
  guard_set_fallback_output(nullptr, 0);
  HostText text;
  const char* name = std::strcmp(from.source, "-") == 0 ? "standard input" : from.source;
  if (!read || !text_from_bytes(&text, std::move(bytes), name, err)) return false;
  *sample = choose_sample(text, from.view, from.view.cursor_line);
  *encoding = from.encoding ? *from.encoding : decide_text_encoding(text.original, rule_file, locale_encoding());
  return true;
}

// The result field: the program's line in UTF-8, unless it is a sample
// given in UTF-8 (`utf8_sample`) that the program left as it was; a
// fault's word. A line chosen from a text is numeric, so what the program
// leaves is printed by the rule, in the rule file's encoding. A failed run
// leaves the field empty, and its word follows in a field of its own, so
// that no result a rule prints can pass for a failure, nor a failure for a
// result.
std::string result_fields(const RulePreview& preview, const char* utf8_sample, TextEncoding encoding) {
  switch (preview.kind) {
    case PREVIEW_LINE:
      return list_field(utf8_sample && preview.text == utf8_sample ? preview.text
                                                                   : text_to_utf8(preview.text, encoding));
    case PREVIEW_FAULT: return list_field(preview.text);
    case PREVIEW_FAILED:
    case PREVIEW_NONE: break;
  }
  return "\t" + list_field(preview.text.empty() ? "failed" : preview.text);
}

// The failed previews, in one line: a program that cannot run from a
// folder mounted noexec says where a staged one can run instead.
void say_failed_previews(std::vector<RulePreview> results, const RuleSource& rules) {
  for (RulePreview& preview : results)
    if (preview.failure == PREVIEW_NOEXEC)
      preview.reason += rules.origin == RULES_BESIDE_PROGRAM
                            ? "; put the program in a folder whose programs can run"
                            : "; set TMPDIR to a folder whose programs can run";
  std::string line = failed_previews_line(results);
  if (!line.empty()) say_error(line);
}

}  // namespace

std::string list_field(std::string_view text) { return escape_controls(text, Backslash::ESCAPED); }

int list_rules(ProgramChoice* choice, const std::string& found, bool quiet, const ListSample& from) {
  const RuleSource& rules = choice->rules;
  std::string err;
  PreviewSample chosen;
  TextEncoding text_encoding = choice->rule_encoding;
  if ((from.line && !check_sample(from.line, &err)) ||
      (from.source && !sample_of_text(from, choice->rule_encoding, &chosen, &text_encoding, &err))) {
    say_error(err);
    return HOST_ERROR_STATUS;
  }
  if (from.line)
    text_encoding = from.encoding ? *from.encoding
                                  : decide_text_encoding(from.line, choice->rule_encoding, locale_encoding());
  // The line the results are on; nullptr: none.
  const char* sample = from.line ? from.line : chosen.line > 0 ? chosen.text.c_str() : nullptr;
  LoadedRules loaded;
  if (!rules.present || !load_rules_of(choice->program, &loaded)) {
    say_error("no rule file " + rules.path + " to list; write one there, or give --rules FILE");
    return HOST_ERROR_STATUS;
  }
  say_note(rules.description, quiet);
  std::vector<RulePreview> results;
  // What the results are written in: the text's encoding once the rules
  // are carried over into it, else the rule file's.
  TextEncoding results_encoding = loaded.encoding;
  if (sample) {
    if (!bridge_program(found, text_encoding, quiet, choice, &err)) {
      say_error(err);
      return HOST_ERROR_STATUS;
    }
    if (choice->bridge.made) results_encoding = choice->bridge.to;
    results = run_previews(choice->program, sample, static_cast<int>(loaded.rules.size()));
    say_failed_previews(results, rules);
  }
  std::string out = from.source ? "sample\t" + std::to_string(chosen.line) + "\n" : "";
  for (std::size_t i = 0; i < loaded.rules.size(); ++i) {
    const LoadedRule& rule = loaded.rules[i];
    out += std::to_string(i + 1);
    for (const std::string* field : {&rule.label, &rule.operation, &rule.format}) {
      out += '\t';
      out += list_field(text_to_utf8(*field, loaded.encoding));
    }
    if (sample) {
      out += '\t';
      out += result_fields(results[i], from.line, results_encoding);
    }
    out += '\n';
  }
  return write_stdout_or_say(out) ? HOST_DONE_STATUS : HOST_ERROR_STATUS;
}
