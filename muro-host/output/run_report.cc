#include "muro-host/output/run_report.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "muro-host/base/control_escape.h"
#include "muro-host/base/exit_status.h"
#include "muro-host/base/say.h"
#include "muro-host/menu/pass_lines.h"
#include "muro-host/output/text_lines.h"
#include "muro-host/preview/preview_runner.h"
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

LineRange pass_range_of(const RunPlan& plan, const RunOutcome& outcome) {
  return view_pass_range(plan.view, plan.view.cursor_line, static_cast<int>(line_count(outcome.text)));
}

// The word of the fault that the run ended with ("Overflow"), from the
// chosen rule run again over the faulting line alone, as a preview is:
// the program's own fault line went to the user's terminal, unread. A
// fault on no line came before the pass (the rule's own factor), so an
// empty line gives it again. Empty when the rule does not fault so again.
std::string fault_word_again(const RunPlan& plan, const RunOutcome& outcome) {
  int rule = rule_chosen(outcome);
  if (!rule) return "";
  int line = faulting_line(plan, outcome);
  std::string text;
  if (line) text = line_texts_as_read(outcome.text)[static_cast<std::size_t>(line) - 1];
  RulePreview preview = run_previews(plan.program, text, rule, rule)[static_cast<std::size_t>(rule) - 1];
  return preview.kind == PREVIEW_FAULT ? preview.text : "";
}

// "3 of 5 numeric lines changed; 2 lines held no number and were rewritten:
// 1, 3", or after a fault "fault on line 3 (Overflow); 1 of 2 numeric lines
// changed before it". The line numbers count from the text's first line as
// line diff_line_offset + 1, as the diff's do.
std::string conversion_words(const RunPlan& plan, const RunOutcome& outcome, std::size_t changed,
                             const std::string& fault_word) {
  bool fault = outcome.program_status == PROGRAM_FAULT_STATUS;
  // The lines the pass converted, by the program's own tests on the text
  // as read: the numeric lines of its range, after a fault those before it.
  std::vector<std::string_view> lines = line_texts_as_read(outcome.text);
  LineRange range = pass_range_of(plan, outcome);
  int fault_line = faulting_line(plan, outcome);
  if (fault_line) range.last = fault_line - 1;
  NumericLines numeric = numeric_lines(lines, range);
  std::size_t count = static_cast<std::size_t>(numeric.count);
  std::string words = std::to_string(changed) + " of " + std::to_string(count) + " numeric" +
                      lines_word(count) + " changed";
  if (fault) {
    std::string where = fault_line ? " on line " + std::to_string(fault_line + plan.diff_line_offset) : "";
    std::string why = fault_word.empty() ? "" : " (" + escape_controls(fault_word) + ")";
    words = "fault" + where + why + "; " + words + " before it";
  }
  // After a fault in file mode nothing was rewritten; a filter still
  // gives out the lines converted before it.
  if (!numeric.without_number.empty() && (!fault || plan.filter))
    words += "; " + no_number_words(numeric.without_number, plan.diff_line_offset, true);
  return words;
}

}  // namespace

int faulting_line(const RunPlan& plan, const RunOutcome& outcome) {
  if (outcome.program_status != PROGRAM_FAULT_STATUS) return 0;
  // A program that faults with its cursor off the range names no line.
  LineRange range = pass_range_of(plan, outcome);
  return outcome.cursor_line >= range.first && outcome.cursor_line <= range.last ? outcome.cursor_line : 0;
}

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

std::string end_of_run_line(const RunPlan& plan, const RunOutcome& outcome, bool saved,
                            const std::string& fault_word) {
  bool fault = outcome.program_status == PROGRAM_FAULT_STATUS;
  std::size_t changed = changed_line_count(outcome.text);
  std::string what;
  if (int rule = rule_chosen(outcome)) {
    what = rule_words(outcome, rule) + ": " + conversion_words(plan, outcome, changed, fault_word);
  } else if (fault) {
    // No pick-list to name the rule (a program answered by --menu-answer).
    what = plan.program_name + " ended with status " + std::to_string(outcome.program_status);
    if (plan.filter) what += "; the lines before the fault are converted";
  } else if (changed > 0) {
    what = std::to_string(changed) + lines_word(changed) + " changed";
  } else {
    what = outcome.pick_list.end == PICK_LIST_ANSWERED ? "no rule chosen" : "nothing changed";
  }
  if (plan.filter) return what;
  if (!saved) return what + "; " + plan.subject + " left as it was";
  what += "; saved " + plan.subject;
  if (plan.backup) what += ", the old one kept as " + plan.subject + "~";
  return what;
}

void report_end_of_run(const RunPlan& plan, const RunOutcome& outcome, bool saved) {
  // A fault is always told; the line of a quiet run is not even made (it
  // compares the lines and may convert the rule's label).
  if (outcome.program_status != PROGRAM_FAULT_STATUS && !plan.say_end_of_run) return;
  bool fault = outcome.program_status == PROGRAM_FAULT_STATUS;
  warn_of_rule_problem(plan, outcome);
  say_error(end_of_run_line(plan, outcome, saved, fault ? fault_word_again(plan, outcome) : ""));
}
