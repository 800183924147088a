// muro-host: the editor side of vizuzi's link, for the shell and for other
// editors. See docs/muro-host.1.
#include <clocale>
#include <cstdio>
#include <string>

#include "muro-host/run/host_run.h"
#include "muro-host/cli/options.h"
#include "muro-host/rules/program_path.h"
#include "muro-host/rules/rule_list.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  HostOptions options;
  std::string err;
  if (!parse_options(argc, argv, &options, &err)) {
    std::fprintf(stderr, "muro-host: %s\n", err.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(HOST_USAGE, stdout);
    return 0;
  }
  std::string program;
  if (!find_program(options, &program, &err)) {
    std::fprintf(stderr, "muro-host: %s\n", err.c_str());
    return 2;
  }
  if (options.list) return list_rules(program.c_str());
  return run_host(options, program);
}
