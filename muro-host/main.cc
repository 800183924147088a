// muro-host: the editor side of vizuzi's link, for the shell and for other
// editors. See docs/muro-host.1.
#include <clocale>
#include <string>

#include "muro-host/cli/exit_status.h"
#include "muro-host/cli/options.h"
#include "muro-host/cli/say.h"
#include "muro-host/cli/usage.h"
#include "muro-host/cli/version.h"
#include "muro-host/output/output.h"
#include "muro-host/output/stdout_write.h"
#include "muro-host/rules/program_path.h"
#include "muro-host/rules/rule_list.h"
#include "muro-host/run/host_run.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  HostOptions options;
  std::string err;
  if (!parse_options(argc, argv, &options, &err)) {
    say_error(err);
    return HOST_ERROR_STATUS;
  }
  if (options.mode == MODE_HELP || options.mode == MODE_VERSION) {
    std::string text = options.mode == MODE_HELP ? host_usage() : host_version();
    return write_stdout_or_say(text) ? HOST_DONE_STATUS : HOST_ERROR_STATUS;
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
