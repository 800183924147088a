#include "muro-host/rules/rule_list.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "muro-host/cli/exit_status.h"
#include "muro-host/cli/say.h"
#include "muro-host/menu/encoding.h"
#include "muro-host/output/stdout_write.h"
#include "rules/rule_path.h"
#include "rules/table.h"

int list_rules(const char* given_program) {
  // vizuzi finds its rule file beside the file it was loaded from, a
  // symbolic link resolved; so does the list.
  char resolved[PATH_MAX];
  if (!realpath(given_program, resolved)) {
    say_error(std::string("cannot list the rules of ") + given_program + ": " +
              std::strerror(errno) + " (build vizuzi, or give the right --program PATH)");
    return HOST_ERROR_STATUS;
  }
  const char* program = resolved;
  if (load_table_from(program) != 0) {
    char name[PATH_MAX];
    std::string file = rule_file_name(program, name, sizeof name) ? name : std::string(program) + ".cfg";
    say_error("no rule file " + file + " to list; write one beside " + program);
    return HOST_ERROR_STATUS;
  }
  std::string out;
  for (int i = 0; i < conversion_table.entry_count; ++i) {
    const char* label = conversion_table.label[i];
    out += std::to_string(i + 1);
    out += '\t';
    out += to_locale_text(label, std::strlen(label));
    out += '\n';
  }
  free_table();
  return write_stdout_or_say(out) ? HOST_DONE_STATUS : HOST_ERROR_STATUS;
}
