#include "muro-host/run/run_plan.h"

#include "muro-host/base/signal_guard.h"
#include "muro-host/menu/list_terminal.h"
#include "muro-host/rules/loaded_rules.h"
#include "muro-host/rules/program_path.h"
#include "muro-host/rules/rule_file_problems.h"
#include "muro-host/text/save_check.h"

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
      // on the controlling terminal.
      if (list_terminal_exists()) answerer.kind = ANSWER_TERMINAL;
      break;
  }
  return answerer;
}

// A run told the text's encoding takes only a rule file whose labels and
// formats suit it, as the formats are written into the text byte for byte.
// Empty when they do.
std::string encoding_refusal(const RunPlan& plan, TextEncoding text) {
  LoadedRules loaded;
  if (!plan.rules.present || !load_rules_of(plan.program, &loaded)) return "";  // no rules: nothing to write
  if (rule_encoding_matches(loaded.encoding, text)) return "";
  return "the rule file's encoding (" + std::string(encoding_name(loaded.encoding)) + ", " + plan.rules.path +
         ") does not match the text's (" + encoding_name(text) + "), and its formats are written into the text "
         "as they are; give a rule file in " + encoding_name(text) + " with --rules FILE" +
         (loaded.encoding == TextEncoding::UNKNOWN ? " (muro-host --check-rules shows the lines)" : "");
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
  if (choose_program(options, program, &choice, &refusal))
    return plan_for(options, program, std::move(choice), previews);
  RunPlan plan = plan_for(options, program, ProgramChoice{program, {}, {}}, previews);
  plan.refusal = refusal;
  return plan;
}

RunPlan plan_for(const HostOptions& options, const std::string& found, ProgramChoice choice,
                 PreviewFeed* previews) {
  RunPlan plan;
  plan.source = options.file;
  plan.filter = options.mode == MODE_FILTER;
  plan.subject = subject_of(options);
  plan.program = std::move(choice.program);
  plan.found_program = found;
  plan.program_name = program_label(found);
  plan.rules = std::move(choice.rules);
  plan.staged = std::move(choice.staged);
  if (options.encoding) plan.refusal = encoding_refusal(plan, *options.encoding);
  plan.view.cursor_line = options.cursor_line;
  plan.view.block = options.block;
  plan.view.block_first = options.block_first;
  plan.view.block_last = options.block_last;
  plan.view.block_follows_cursor = options.block_follows_cursor;
  plan.answerer = answerer_for(options);
  if (plan.answerer.kind == ANSWER_TERMINAL) {
    plan.answerer.preview_program = plan.program;
    plan.answerer.previews = previews;
  }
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
  return plan;
}

bool output_can_take(const RunPlan& plan, std::string* err) {
  switch (plan.output) {
    case OUTPUT_SAVE_IN_PLACE: return check_saveable(plan.source, plan.backup, err);
    case OUTPUT_STANDARD_OUTPUT:
    case OUTPUT_DIFF: return true;
  }
  return true;
}
