// muro-host: the editor side of vizuzi's link, for the shell and for other
// editors. See docs/muro-host.1.
#include <clocale>
#include <cstdio>
#include <string>

#include "muro-host/cli/exit_status.h"
#include "muro-host/cli/options.h"
#include "muro-host/cli/say.h"
#include "muro-host/cli/usage.h"
#include "muro-host/output/output.h"
#include "muro-host/rules/program_path.h"
#include "muro-host/rules/rule_list.h"
#include "muro-host/run/host_run.h"

int main(int argc, char** argv) {
  // Only what muro-host uses of the user's locale: the characters (the
  // pick-list and the rules shown in the terminal's encoding) and the
  // language of the system's messages. Every category would take twice as
  // long to load, a good part of a short run.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  HostOptions options;
  std::string err;
  if (!parse_options(argc, argv, &options, &err)) {
    say_error(err);
    return HOST_ERROR_STATUS;
  }
  if (options.mode == MODE_HELP) {
    std::fputs(host_usage().c_str(), stdout);
    return HOST_DONE_STATUS;
  }
  std::string program;
  if (!find_program(options, &program, &err)) {
    say_error(err);
    return HOST_ERROR_STATUS;
  }
  if (options.mode == MODE_LIST) return list_rules(program.c_str());

  RunPlan plan = plan_run(options, program);
  RunOutcome outcome;
  run_host(plan, &outcome);
  return deliver(plan, outcome);
}
