#include "muro-host/commands/host_commands.h"

#include <unistd.h>

#include <cstdlib>

#include "muro-host/base/exit_status.h"
#include "muro-host/base/say.h"
#include "muro-host/base/signal_guard.h"
#include "muro-host/cli/usage.h"
#include "muro-host/cli/version.h"
#include "muro-host/commands/rule_file_check.h"
#include "muro-host/commands/rule_list.h"
#include "muro-host/lsp/lsp_server.h"
#include "muro-host/output/output.h"
#include "muro-host/output/stdout_write.h"
#include "muro-host/preview/runner_feed.h"
#include "muro-host/rules/program_path.h"
#include "muro-host/run/host_run.h"
#include "muro-host/run/program_choice.h"
#include "muro-host/text/host_text.h"
#include "muro-host/text/text_read.h"

void run_command(const HostOptions& options, const std::string& program) {
  RunnerFeed previews;
  RunPlan plan = plan_run(options, program, &previews);
  RunOutcome outcome;
  run_host(plan, &outcome);
  int status = deliver(plan, outcome);
  // The staged program goes now. The text's memory goes back with the
  // process, all at once, which is faster than freeing it piece by piece.
  plan.staged.reset();
  std::exit(status);
}

int refuse_command(const std::string& err, bool filter) {
  // No region is piped through from a terminal, and the refusal need not
  // wait for an end of input.
  if (!filter || isatty(STDIN_FILENO)) {
    say_error(err);
    return HOST_ERROR_STATUS;
  }
  // The plan of a filter run, `muro-host -`, that is refused before its
  // program is chosen.
  HostOptions piped;
  piped.mode = MODE_FILTER;
  piped.file = "-";
  RunPlan plan = plan_for(piped, "", ProgramChoice{}, nullptr);
  guard_install(plan.subject.c_str());  // a signal while the input comes gives back what came
  RunOutcome outcome;
  outcome.end = RUN_TEXT_NOT_TAKEN;
  outcome.error = err;
  std::string unread_error;  // the bytes that came are given back all the same
  read_text_source(plan.source, HOST_TEXT_BYTES_MAX, &outcome.unread, &outcome.stamp, &unread_error);
  return deliver(plan, outcome);
}

int list_command(const HostOptions& options, const std::string& program) {
  guard_install("");  // before anything is staged, so that a signal removes it
  ProgramChoice choice;
  std::string err;
  if (!choose_program(options, program, &choice, &err)) {
    say_error(err);
    return HOST_ERROR_STATUS;
  }
  ListSample sample{.line = options.sample,
                    .source = options.sample_from,
                    .view = {.cursor_line = options.cursor_line,
                             .block = options.block,
                             .block_first = options.block_first,
                             .block_last = options.block_last,
                             .block_follows_cursor = options.block_follows_cursor},
                    .encoding = options.encoding};
  return list_rules(&choice, program, options.quiet, sample);
}

int check_rules_command(const HostOptions& options, const std::string& program) {
  RuleSource rules;
  std::string err;
  if (!find_rule_source(options.rules, user_folders_from_environment(), program, &rules, &err)) {
    say_error(err);
    return HOST_ERROR_STATUS;
  }
  return check_rule_file(rules, options.quiet);
}

int lsp_command(const HostOptions& options, const std::string& program) {
  return serve_language_server(options, program, STDIN_FILENO, STDOUT_FILENO);
}

int help_command(const HostOptions& options) {
  UserFolders folders = user_folders_from_environment();
  std::string program, in_use;
  RuleSource rules;
  if (find_program(options.program, &program, &in_use) &&
      find_rule_source(options.rules, folders, program, &rules, &in_use))
    in_use = rules.description;
  return write_stdout_or_say(host_usage() + "\n" + rule_source_help(folders, in_use)) ? HOST_DONE_STATUS
                                                                                        : HOST_ERROR_STATUS;
}

int version_command() { return write_stdout_or_say(host_version()) ? HOST_DONE_STATUS : HOST_ERROR_STATUS; }
