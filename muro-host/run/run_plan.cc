#include "muro-host/run/run_plan.h"

#include <unistd.h>

#include "muro-host/rules/program_path.h"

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
      if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) answerer.kind = ANSWER_TERMINAL;
      break;
  }
  return answerer;
}

}  // namespace

RunPlan plan_run(const HostOptions& options, const std::string& program) {
  RunPlan plan;
  plan.source = options.file;
  plan.filter = options.mode == MODE_FILTER;
  plan.subject = plan.filter ? "standard input" : options.file;
  plan.program = program;
  plan.program_name = program_label(program);
  plan.view.cursor_line = options.cursor_line;
  plan.view.block = options.block;
  plan.view.block_first = options.block_first;
  plan.view.block_last = options.block_last;
  plan.view.block_follows_cursor = options.block_follows_cursor;
  plan.answerer = answerer_for(options);
  plan.trace = options.trace;
  plan.timeout_seconds = options.timeout_seconds;
  plan.output = options.diff ? OUTPUT_DIFF : plan.filter ? OUTPUT_STANDARD_OUTPUT : OUTPUT_SAVE_IN_PLACE;
  plan.backup = options.backup;
  plan.say_end_of_run = !options.quiet && (!plan.filter || options.summary);
  return plan;
}
