/*
 * Turns the rules into code actions for a range of lines. The range is joined into one text, a
 * sample line is picked from it for the titles, and run_rules gives a result for each rule over
 * that text. Each result then becomes either an action with an edit or a disabled one with a
 * reason. Line numbers come in two kinds here: the document's and the range's indexes count from
 * 0, while the sample's line and a run's fault line count from 1 within the range.
 */
#include "muro-host/lsp/conversion_actions.h"

#include "muro-host/base/control_escape.h"
#include "muro-host/lsp/rule_runs.h"
#include "muro-host/menu/sample_line.h"
#include "muro-host/text/host_text.h"

namespace {

constexpr const char* ACTION_KIND = "refactor.rewrite";

Json position(std::size_t line, long character) { return {{"line", line}, {"character", character}}; }

// Ends each line with '\n' whatever break the document uses; range.line_break comes in only when
// the edits are built. The last line is included.
std::string range_text(const ActionRange& range) {
  std::string text;
  for (std::size_t i = range.first; i <= range.last; ++i) {
    text.append(range.lines[i]);
    text += '\n';
  }
  return text;
}

// The range's sample line, chosen as the pick-list chooses it, the cursor
// on the range's first line; line 0 when none is numeric. False with *err
// for a range that is no text muro-host can hold (a line too long).
bool sample_of(const std::string& text, PreviewSample* sample, std::string* err) {
  HostText host;
  if (!text_from_bytes(&host, text, "the range", err)) return false;
  *sample = choose_sample(host, EditorView{}, 1);
  return true;
}

std::string label_of(const RuleProgram& program, std::size_t index) {
  const std::string& label = program.rules.rules[index].label;
  return escape_controls(text_to_utf8(label, program.rules.encoding));
}

Json disabled(Json action, std::string reason) {
  action["disabled"] = {{"reason", std::move(reason)}};
  return action;
}

}  // namespace

Json changed_line_edits(const std::vector<std::string_view>& before, const std::vector<std::string>& after,
                        std::size_t first, PositionEncoding encoding, const std::string& line_break) {
  Json edits = Json::array();
  std::size_t i = 0;
  while (i < after.size()) {
    if (after[i] == before[i]) {
      ++i;
      continue;
    }
    std::size_t end = i;
    std::string text = after[i];
    while (end + 1 < after.size() && after[end + 1] != before[end + 1]) {
      ++end;
      // The break goes between lines only, because the range ends before the last line's own
      // break, which stays in the document.
      text += line_break;
      text += after[end];
    }
    // The end column is measured on the old line, as the edit's range names text that is still in
    // the document.
    edits.push_back({{"range",
                      {{"start", position(first + i, 0)},
                       {"end", position(first + end, column_of_byte(before[end], before[end].size(), encoding))}}},
                     {"newText", std::move(text)}});
    i = end + 1;
  }
  return edits;
}

Json conversion_actions(const RuleProgram& program, const ActionRange& range) {
  Json actions = Json::array();
  std::string text = range_text(range);
  PreviewSample sample;
  std::string err;
  if (!sample_of(text, &sample, &err)) {
    // No run could take it: every rule is offered with the reason.
    for (std::size_t index = 0; index < program.rules.rules.size(); ++index)
      actions.push_back(disabled({{"title", label_of(program, index)}, {"kind", ACTION_KIND}}, err));
    return actions;
  }
  // Without a sample there is nothing to convert, so the rules are not run at all.
  if (sample.line == 0) return actions;
  std::vector<std::string_view> before(range.lines.begin() + static_cast<long>(range.first),
                                       range.lines.begin() + static_cast<long>(range.last) + 1);
  std::size_t sample_index = static_cast<std::size_t>(sample.line - 1);
  std::vector<RuleRun> runs =
      run_rules(program.program, program.rules_path, text, static_cast<int>(program.rules.rules.size()));
  for (std::size_t index = 0; index < runs.size(); ++index) {
    std::string label = label_of(program, index);
    const RuleRun& run = runs[index];
    Json action = {{"title", label}, {"kind", ACTION_KIND}};
    // Rules are numbered from 1 for the bridge. This check comes before any look at the run, so
    // the bridge's reason wins over the run's outcome.
    if (const UncarriedRule* uncarried =
            program.bridge ? uncarried_rule(*program.bridge, static_cast<int>(index) + 1) : nullptr) {
      actions.push_back(disabled(std::move(action), uncarried_refusal(*program.bridge, *uncarried)));
      continue;
    }
    if (run.end == RULE_RUN_FAILED) {
      actions.push_back(disabled(std::move(action), run.reason));
      continue;
    }
    if (run.end == RULE_RUN_FAULTED) {
      // The sample's result where the fault came after it, else the fault.
      bool shown = sample_index + 1 < static_cast<std::size_t>(run.fault_line) && sample_index < run.partial.size();
      action["title"] = label + ": " + escape_controls(sample.text) + " → " +
                        (shown ? escape_controls(run.partial[sample_index]) : run.fault);
      // No line when the program faulted before it put its cursor on one.
      std::size_t line = range.first + static_cast<std::size_t>(run.fault_line);
      actions.push_back(disabled(std::move(action),
                                 run.fault_line > 0 ? run.fault + " on line " + std::to_string(line) : run.fault));
      continue;
    }
    // Past this check the sample's index is within run.lines and the two lists can be compared
    // line by line.
    if (run.lines.size() != before.size()) {
      actions.push_back(disabled(std::move(action), "the program gave back " + std::to_string(run.lines.size()) +
                                                        " lines for " + std::to_string(before.size())));
      continue;
    }
    action["title"] = label + ": " + escape_controls(sample.text) + " → " + escape_controls(run.lines[sample_index]);
    Json edits = changed_line_edits(before, run.lines, range.first, range.encoding, range.line_break);
    if (edits.empty()) {
      actions.push_back(disabled(std::move(action), "the rule changes no line of the range"));
      continue;
    }
    // The version tells the client which state of the document the edit was made for.
    action["edit"] = {{"documentChanges",
                       Json::array({{{"textDocument", {{"uri", range.uri}, {"version", range.version}}},
                                     {"edits", std::move(edits)}}})}};
    actions.push_back(std::move(action));
  }
  return actions;
}
