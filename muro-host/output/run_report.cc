#include "muro-host/output/run_report.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "muro-host/base/control_escape.h"
#include "muro-host/base/exit_status.h"
#include "muro-host/base/say.h"
#include "muro-host/output/text_lines.h"
#include "muro-host/run/host_run.h"
#include "muro-host/text/rule_encoding.h"
#include "rules/menu_choice.h"

namespace {

// The item the program converts with, from 1, as it reads the answer (the
// item as a signed word, the pick-list's items as its table); 0 when the
// pick-list chose none.
int rule_chosen(const RunOutcome& outcome) {
  const MenuOutcome& pick_list = outcome.pick_list;
  if (pick_list.end != PICK_LIST_ANSWERED) return 0;
  auto entries = static_cast<int16_t>(std::min<std::size_t>(outcome.pick_list_items.size(), INT16_MAX));
  return entry_from_answer(pick_list.choice.status, static_cast<int16_t>(pick_list.choice.item), entries) + 1;
}

// "rule 2 (halve)": the label as the user reads it, whatever the rule
// file's encoding, its control characters escaped.
std::string rule_words(const RunOutcome& outcome, int rule) {
  const std::vector<std::string>& items = outcome.pick_list_items;
  std::vector<std::string_view> labels(items.begin(), items.end());
  std::string label = escape_controls(text_to_utf8(items[rule - 1], decide_rule_encoding(labels)));
  std::string words = "rule " + std::to_string(rule);
  return label.empty() ? words : words + " (" + label + ")";
}

// The checker's line on the rule chosen, when it has one.
void warn_of_rule_problem(const RunPlan& plan, const RunOutcome& outcome) {
  int rule = rule_chosen(outcome);
  const std::vector<std::string>& problems = plan.answerer.rule_problems;
  if (rule < 1 || static_cast<std::size_t>(rule) > problems.size() || problems[rule - 1].empty()) return;
  say_error(rule_words(outcome, rule) + ": " + problems[rule - 1] + "; --check-rules says more");
}

std::string lines_word(std::size_t count) { return count == 1 ? " line" : " lines"; }

}  // namespace

bool run_has_result(const RunOutcome& outcome) {
  return outcome.end == RUN_ENDED && (outcome.program_status == HOST_DONE_STATUS ||
                                      outcome.program_status == PROGRAM_FAULT_STATUS);
}

bool report_failed_run(const RunPlan& plan, const RunOutcome& outcome, const std::string& kept) {
  if (run_has_result(outcome)) return false;
  std::string why = outcome.end == RUN_ENDED ? plan.program_name + " ended with status " +
                                                   std::to_string(outcome.program_status)
                                             : outcome.error;
  say_error(kept.empty() ? why : why + "; " + kept);
  return true;
}

std::string end_of_run_line(const RunPlan& plan, const RunOutcome& outcome, bool saved) {
  bool fault = outcome.program_status == PROGRAM_FAULT_STATUS;
  std::size_t changed = changed_line_count(outcome.text);
  std::size_t visited = static_cast<std::size_t>(outcome.lines_visited);
  std::string what;
  if (int rule = rule_chosen(outcome)) {
    what = rule_words(outcome, rule) + ": " + std::to_string(changed) + " of " +
           std::to_string(visited) + lines_word(visited) + " changed" + (fault ? " before the fault" : "");
  } else if (fault) {
    // No pick-list to name the rule (a program answered by --menu-answer).
    what = plan.program_name + " ended with status " + std::to_string(outcome.program_status);
    if (plan.filter) what += "; the lines before the fault are converted";
  } else if (changed > 0) {
    what = std::to_string(changed) + lines_word(changed) + " changed";
  } else {
    what = outcome.pick_list.end == PICK_LIST_ANSWERED ? "no rule chosen" : "nothing changed";
  }
  if (!plan.filter) what += saved ? "; saved " + plan.subject : "; " + plan.subject + " left as it was";
  return what;
}

void report_end_of_run(const RunPlan& plan, const RunOutcome& outcome, bool saved) {
  // A fault is always told; the line of a quiet run is not even made (it
  // compares the lines and may convert the rule's label).
  if (outcome.program_status != PROGRAM_FAULT_STATUS && !plan.say_end_of_run) return;
  warn_of_rule_problem(plan, outcome);
  say_error(end_of_run_line(plan, outcome, saved));
}
