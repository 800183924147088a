// muro-host: the editor side of vizuzi's link, for the shell and for other
// editors. See docs/muro-host.1.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>

#include "muro-host/cli/exit_status.h"
#include "muro-host/cli/options.h"
#include "muro-host/cli/say.h"
#include "muro-host/cli/usage.h"
#include "muro-host/cli/version.h"
#include "muro-host/output/output.h"
#include "muro-host/output/stdout_write.h"
#include "muro-host/rules/program_path.h"
#include "muro-host/rules/rule_file_check.h"
#include "muro-host/rules/rule_list.h"
#include "muro-host/run/host_run.h"
#include "muro-host/run/program_choice.h"
#include "muro-host/run/signal_guard.h"
#include "muro-host/text/host_text.h"
#include "muro-host/text/text_file.h"

namespace {

// A standard descriptor that the caller closed would go to the next file
// opened (the trace would take standard output, the link standard error),
// so /dev/null takes its place first. open gives the lowest free number,
// which is `fd` itself once those below it are open.
void fill_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

// The help, and which rule file a run with these options would use.
int show_help(const HostOptions& options) {
  UserFolders folders = user_folders_from_environment();
  std::string program, in_use;
  RuleSource rules;
  if (find_program(options, &program, &in_use) && find_rule_source(options.rules, folders, program, &rules, &in_use))
    in_use = rules.description;
  return write_stdout_or_say(host_usage() + "\n" + rule_source_help(folders, in_use))
             ? HOST_DONE_STATUS
             : HOST_ERROR_STATUS;
}

// A refusal before the run. A filter still gives its input back, as a
// refused filter run does, unless the input is a terminal: no region is
// piped through then, and the refusal need not wait for an end of input.
int refuse(const std::string& err, bool filter) {
  if (!filter || isatty(STDIN_FILENO)) {
    say_error(err);
    return HOST_ERROR_STATUS;
  }
  RunPlan plan;
  plan.source = "-";
  plan.filter = true;
  plan.subject = "standard input";
  plan.output = OUTPUT_STANDARD_OUTPUT;
  guard_install(plan.subject.c_str());  // a signal while the input comes gives back what came
  RunOutcome outcome;
  outcome.end = RUN_TEXT_NOT_TAKEN;
  outcome.error = err;
  std::string unread_error;  // the bytes that came are given back all the same
  read_text_source(plan.source, HOST_TEXT_BYTES_MAX, &outcome.unread, &outcome.stamp, &unread_error);
  return deliver(plan, outcome);
}

int check_rules(const HostOptions& options, const std::string& program) {
  RuleSource rules;
  std::string err;
  if (!find_rule_source(options.rules, user_folders_from_environment(), program, &rules, &err)) {
    say_error(err);
    return HOST_ERROR_STATUS;
  }
  return check_rule_file(rules, options.quiet);
}

int list(const HostOptions& options, const std::string& program) {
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
                             .block_follows_cursor = options.block_follows_cursor}};
  return list_rules(choice.program, choice.rules, options.quiet, sample);
}

}  // namespace

int main(int argc, char** argv) {
  fill_closed_standard_descriptors();
  // Only what muro-host uses of the user's locale: the characters (the
  // pick-list and the rules shown in the terminal's encoding) and the
  // language of the system's messages. Every category would take twice as
  // long to load, a good part of a short run.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  HostOptions options;
  std::string err;
  if (!parse_options(argc, argv, &options, &err)) return refuse(err, owes_input_back(argc, argv));
  if (options.mode == MODE_HELP) return show_help(options);
  if (options.mode == MODE_VERSION)
    return write_stdout_or_say(host_version()) ? HOST_DONE_STATUS : HOST_ERROR_STATUS;
  std::string program;
  if (!find_program(options, &program, &err))
    return refuse(err, options.mode == MODE_FILTER && !options.diff);
  if (options.mode == MODE_CHECK_RULES) return check_rules(options, program);
  if (options.mode == MODE_LIST) return list(options, program);

  RunPlan plan = plan_run(options, program);
  RunOutcome outcome;
  run_host(plan, &outcome);
  int status = deliver(plan, outcome);
  // The staged program goes now. The text's memory goes back with the
  // process, all at once, which is faster than freeing it piece by piece.
  plan.staged.reset();
  std::exit(status);
}
