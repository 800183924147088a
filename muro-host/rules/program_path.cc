#include "muro-host/rules/program_path.h"

#include <climits>

#include "rules/rule_path.h"

bool find_program(const HostOptions& options, std::string* program, std::string* err) {
  if (options.program) {
    *program = options.program;
    return true;
  }
  char own[PATH_MAX];
  if (!own_executable_path(own, sizeof own)) {
    *err = "cannot find muro-host's own folder to start vizuzi from; give --program PATH";
    return false;
  }
  std::string folder = own;
  std::size_t slash = folder.rfind('/');
  folder.resize(slash == std::string::npos ? 0 : slash + 1);
  *program = (folder.empty() ? "./" : folder) + PROGRAM_NAME;
  return true;
}

std::string program_label(const std::string& program) {
  std::size_t slash = program.rfind('/');
  return slash == std::string::npos ? program : program.substr(slash + 1);
}
