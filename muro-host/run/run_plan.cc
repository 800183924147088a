#include "muro-host/run/run_plan.h"

#include "muro-host/base/signal_guard.h"
#include "muro-host/base/user_locale.h"
#include "muro-host/menu/list_terminal.h"
#include "muro-host/rules/loaded_rules.h"
#include "muro-host/rules/program_path.h"
#include "muro-host/rules/rule_file_problems.h"
#include "muro-host/text/save_check.h"
#include "muro-host/text/text_encoding.h"

namespace {

MenuAnswerer answerer_for(const HostOptions& options) {
  MenuAnswerer answerer;
  switch (options.menu) {
    case MENU_PICK:
      answerer.kind = ANSWER_ITEM;
      answerer.item = options.pick;
      break;
    case MENU_FIXED_ANSWER:
      answerer.kind = ANSWER_SCRIPTED;
      answerer.scripted = {options.answer_status, options.answer_item};
      break;
    case MENU_UNANSWERED:
      // Filter mode too: its text comes and goes through pipes, its list
      // on the controlling terminal, shown in the user's locale (taken
      // now, before any preview or reader starts beside the list).
      if (list_terminal_exists()) {
        answerer.kind = ANSWER_TERMINAL;
        use_user_locale();
      }
      break;
  }
  return answerer;
}

// A rule file of neither encoding cannot be carried over into the one a
// run is told; empty for any other.
std::string encoding_refusal(const RunPlan& plan, TextEncoding text) {
  if (!plan.rules.present || plan.rule_encoding != TextEncoding::UNKNOWN) return "";
  return "the rule file " + plan.rules.path + " is in neither UTF-8 nor Shift-JIS, so its formats cannot be "
         "carried over into the text's encoding (" + encoding_name(text) + "); save it in one encoding "
         "(muro-host --check-rules shows the lines)";
}

// The program, the rules and their carrying over, from *choice into *plan.
void take_choice(ProgramChoice* choice, RunPlan* plan) {
  plan->program = std::move(choice->program);
  plan->rules = std::move(choice->rules);
  plan->staged = std::move(choice->staged);
  plan->rule_encoding = choice->rule_encoding;
  plan->bridge = std::move(choice->bridge);
  if (plan->answerer.kind == ANSWER_TERMINAL) plan->answerer.preview_program = plan->program;
}

const char* subject_of(const HostOptions& options) {
  return options.mode == MODE_FILTER ? "standard input" : options.file;
}

}  // namespace

RunPlan plan_run(const HostOptions& options, const std::string& program, PreviewFeed* previews) {
  // Before anything is staged, so that a signal removes it.
  guard_install(subject_of(options));
  ProgramChoice choice;
  std::string refusal;
  if (choose_program(options, program, &choice, &refusal) &&
      (!options.encoding || bridge_program(program, *options.encoding, options.quiet, &choice, &refusal)))
    return plan_for(options, program, std::move(choice), previews);
  ProgramChoice none;
  none.program = program;
  RunPlan plan = plan_for(options, program, std::move(none), previews);
  plan.refusal = refusal;
  return plan;
}

RunPlan plan_for(const HostOptions& options, const std::string& found, ProgramChoice choice,
                 PreviewFeed* previews) {
  RunPlan plan;
  plan.source = options.file;
  plan.filter = options.mode == MODE_FILTER;
  plan.subject = subject_of(options);
  plan.found_program = found;
  plan.program_name = program_label(found);
  plan.view.cursor_line = options.cursor_line;
  plan.view.block = options.block;
  plan.view.block_first = options.block_first;
  plan.view.block_last = options.block_last;
  plan.view.block_follows_cursor = options.block_follows_cursor;
  plan.answerer = answerer_for(options);
  if (plan.answerer.kind == ANSWER_TERMINAL) plan.answerer.previews = previews;
  // A rule chosen beforehand whose format is plain ASCII writes the same
  // bytes into a text of either encoding: nothing to carry over.
  int item = plan.answerer.kind == ANSWER_ITEM ? plan.answerer.item : 0;
  bool ascii_choice = item >= 1 && static_cast<std::size_t>(item) <= choice.ascii_formats.size() &&
                      choice.ascii_formats[static_cast<std::size_t>(item) - 1];
  take_choice(&choice, &plan);
  if (options.encoding) plan.refusal = encoding_refusal(plan, *options.encoding);
  // Told nothing, a run learns the text's encoding from the text; only
  // rules with more than ASCII in them can need carrying over.
  plan.bridge_pending = !options.encoding && !plan.bridge.made && !ascii_choice &&
                        (plan.rule_encoding == TextEncoding::UTF8 || plan.rule_encoding == TextEncoding::SHIFT_JIS);
  if (plan.refusal.empty() && plan.answerer.kind == ANSWER_ITEM)
    plan.refusal = uncarried_run_refusal(plan, plan.answerer.item);
  plan.trace = options.trace;
  plan.timeout_seconds = options.timeout_seconds;
  plan.output = options.diff ? OUTPUT_DIFF : plan.filter ? OUTPUT_STANDARD_OUTPUT : OUTPUT_SAVE_IN_PLACE;
  plan.backup = options.backup;
  if (options.label) plan.diff_label = options.label;
  plan.diff_line_offset = options.line_offset;
  plan.say_end_of_run = !options.quiet && (!plan.filter || options.summary);
  // Marked in the list, and said before the end-of-run line.
  if (plan.answerer.kind == ANSWER_TERMINAL || plan.say_end_of_run)
    plan.answerer.rule_problems = rule_problem_lines(plan.rules);
  plan.quiet = options.quiet;
  return plan;
}

bool bridge_for_text(RunPlan* plan, std::string_view text, bool* bridged, std::string* err) {
  *bridged = false;
  if (!plan->bridge_pending) return true;
  plan->bridge_pending = false;
  use_user_locale();
  TextEncoding encoding = decide_text_encoding(text, plan->rule_encoding, locale_encoding());
  if (!bridge_needed(plan->rule_encoding, encoding)) return true;
  ProgramChoice choice{std::move(plan->program), std::move(plan->rules), std::move(plan->staged),
                       plan->rule_encoding, {}, {}};
  bool staged = bridge_program(plan->found_program, encoding, plan->quiet, &choice, err);
  take_choice(&choice, plan);
  if (!staged) return false;
  *bridged = true;
  *err = plan->answerer.kind == ANSWER_ITEM ? uncarried_run_refusal(*plan, plan->answerer.item) : "";
  return err->empty();
}

std::string uncarried_run_refusal(const RunPlan& plan, int number) {
  const UncarriedRule* rule = uncarried_rule(plan.bridge, number);
  return rule ? uncarried_refusal(plan.bridge, *rule) : "";
}

bool output_can_take(const RunPlan& plan, std::string* err) {
  switch (plan.output) {
    case OUTPUT_SAVE_IN_PLACE: return check_saveable(plan.source, plan.backup, err);
    case OUTPUT_STANDARD_OUTPUT:
    case OUTPUT_DIFF: return true;
  }
  return true;
}

RunPlan plan_rule_filter(const std::string& program, const std::string& rules_path, int rule, int seconds,
                         std::optional<TextEncoding> encoding) {
  HostOptions options;
  options.mode = MODE_FILTER;
  options.file = "-";
  options.menu = MENU_PICK;
  options.pick = rule;
  options.timeout_seconds = seconds;
  options.quiet = true;
  options.encoding = encoding;
  ProgramChoice chosen;
  chosen.program = program;
  chosen.rules.path = rules_path;
  chosen.rules.present = true;
  return plan_for(options, program, std::move(chosen), nullptr);
}
