#include "muro-host/run/program_choice.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "muro-host/base/say.h"
#include "muro-host/base/signal_guard.h"
#include "muro-host/base/user_locale.h"
#include "muro-host/rules/loaded_rules.h"

namespace {

// The guard's cleanup for a staged program: removed by unlinkat alone.
void unstage_on_signal(const void* staged) { unstage_program_now(*static_cast<const StagedProgram*>(staged)); }

}  // namespace

void Unstage::operator()(StagedProgram* staged) const {
  // Removed while the guard still knows it, so that a signal in between
  // finishes the removal rather than leave the folder.
  unstage_program(staged);
  guard_drop_cleanup(guard_slot);
  delete staged;
}

namespace {

// Stages `program` beside `rules` (as `identity` shows them, where given),
// or beside `rule_text` in their place, into *hold, the guard knowing the
// folder from the moment it exists; its notes said unless `quiet`.
bool stage_into(const std::string& program, const std::string& rules, const std::string* rule_text, bool quiet,
                StagedProgramHold* hold, std::string* err, const struct stat* identity = nullptr) {
  StagedProgramHold staged(new StagedProgram);
  std::vector<std::string> notes;
  {
    SignalsHeld held;
    staged.get_deleter().guard_slot = guard_add_cleanup(unstage_on_signal, staged.get());
    if (!stage_program(program, rules, staged.get(), &notes, err, rule_text, identity)) return false;
  }
  for (const std::string& note : notes) say_note(note, quiet);
  *hold = std::move(staged);
  return true;
}

}  // namespace

bool choose_program(const HostOptions& options, const std::string& program, ProgramChoice* choice,
                    std::string* err) {
  choice->program = program;
  choice->staged.reset();
  choice->bridge = {};
  // Said as starting it would say it, whichever rule file is in use.
  struct stat info;
  if (stat(program.c_str(), &info) != 0) {
    *err = "cannot start " + program + ": " + system_error_text(errno) + " (build vizuzi, or give the right --program PATH)";
    return false;
  }
  if (!find_rule_source(options.rules, user_folders_from_environment(), program, &choice->rules, err))
    return false;
  if (choice->rules.origin != RULES_BESIDE_PROGRAM) {
    // Seen a moment ago by its check: not looked at again.
    if (!stage_into(program, choice->rules.path, nullptr, options.quiet, &choice->staged, err,
                    &choice->rules.identity))
      return false;
    choice->program = choice->staged->program;
  }
  // What the rules are written in decides whether a text needs them
  // carried over: read once here, as vizuzi will read them, from the rule
  // file found (the staged program's link leads there too).
  LoadedRules loaded;
  choice->rule_encoding = choice->rules.present && load_rules_file(choice->rules.path, &loaded)
                              ? loaded.encoding
                              : TextEncoding::ASCII;
  choice->ascii_formats.clear();
  for (const LoadedRule& rule : loaded.rules)
    choice->ascii_formats.push_back(std::none_of(rule.format.begin(), rule.format.end(),
                                                 [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
  return true;
}

bool bridge_program(const std::string& found, TextEncoding text, bool quiet, ProgramChoice* choice,
                    std::string* err) {
  if (!choice->rules.present || !bridge_needed(choice->rule_encoding, text)) return true;
  LoadedRules loaded;
  if (!load_rules_file(choice->rules.path, &loaded)) return true;  // gone meanwhile: vizuzi finds none either
  choice->bridge = bridge_rules(loaded, text);
  choice->staged.reset();
  choice->program = found;
  if (!stage_into(found, choice->rules.path, &choice->bridge.contents, quiet, &choice->staged, err)) return false;
  choice->program = choice->staged->program;
  return true;
}
