/*
 * Reads a limited part of a rule file, has check_rules judge it, and turns the findings into
 * output and an exit status. An absent or unreadable file ends the check early with
 * HOST_ERROR_STATUS.
 */
#include "muro-host/commands/rule_file_check.h"

#include <algorithm>
#include <string>

#include "muro-host/base/exit_status.h"
#include "muro-host/base/say.h"
#include "muro-host/output/stdout_write.h"
#include "muro-host/rules/rule_check.h"
#include "muro-host/rules/rule_file_problems.h"
#include "rules/table.h"

namespace {

// Differs from HOST_ERROR_STATUS so that a caller can tell a faulty rule file from a check that
// could not be done.
constexpr int RULES_HAVE_PROBLEMS_STATUS = 1;

}  // namespace

int check_rule_file(const RuleSource& rules, bool quiet) {
  if (!rules.present) {
    say_error(rules.description + "; write a rule file there, or give --rules FILE");
    return HOST_ERROR_STATUS;
  }
  std::string bytes, err;
  bool more = false;
  if (!read_rule_bytes(rules.path, RULE_FILE_CHECKED_MAX, &bytes, &more, &err)) {
    say_error(err);
    return HOST_ERROR_STATUS;
  }
  std::vector<RuleProblem> problems = check_rules(bytes, more);
  if (more)
    problems.push_back({static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1,
                        "the file goes on past the first " + std::to_string(RULE_FILE_CHECKED_MAX) +
                            " bytes, where this check stops, saying nothing of the rest: vizuzi reads at most " +
                            std::to_string(MAX_ENTRIES) + " rules of " + std::to_string(WORK_BUFFER_SIZE - 1) +
                            " bytes, so keep the file to the rules it needs"});
  if (problems.empty()) {
    say_note(rules.description + ": nothing to say", quiet);
    return HOST_DONE_STATUS;
  }
  // A failed write outranks the findings, which nobody may have seen.
  if (!write_stdout_or_say(format_rule_problems(problems, rules.path))) return HOST_ERROR_STATUS;
  // Notes tell what vizuzi will do; only a problem makes the file fail.
  bool only_notes = std::all_of(problems.begin(), problems.end(), [](const RuleProblem& p) { return p.note; });
  return only_notes ? HOST_DONE_STATUS : RULES_HAVE_PROBLEMS_STATUS;
}
