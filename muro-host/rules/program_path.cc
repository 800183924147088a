/*
 * Settles the path of the program to start: the given one as it stands, else one built from the
 * folder of the running executable.
 */
#include "muro-host/rules/program_path.h"

#include <climits>

#include "muro-host/base/path_parts.h"
#include "rules/rule_path.h"

bool find_program(const char* given, std::string* program, std::string* err) {
  if (given) {
    *program = given;
    return true;
  }
  char own[PATH_MAX];
  if (!own_executable_path(own, sizeof own)) {
    *err = "cannot find muro-host's own folder to start vizuzi from; give --program PATH";
    return false;
  }
  // vizuzi is built and installed beside muro-host.
  std::string folder = folder_of(own);
  *program = (folder == "/" ? "" : folder) + "/" + PROGRAM_NAME;
  // A folder of "/" was left out above, giving /vizuzi, not //vizuzi.
  return true;
}

std::string program_label(const std::string& program) { return last_part(program); }
