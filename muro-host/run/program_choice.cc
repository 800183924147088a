#include "muro-host/run/program_choice.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "muro-host/base/say.h"
#include "muro-host/base/signal_guard.h"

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

bool choose_program(const HostOptions& options, const std::string& program, ProgramChoice* choice,
                    std::string* err) {
  choice->program = program;
  choice->staged.reset();
  // Said as starting it would say it, whichever rule file is in use.
  struct stat info;
  if (stat(program.c_str(), &info) != 0) {
    *err = "cannot start " + program + ": " + std::strerror(errno) + " (build vizuzi, or give the right --program PATH)";
    return false;
  }
  if (!find_rule_source(options.rules, user_folders_from_environment(), program, &choice->rules, err))
    return false;
  if (choice->rules.origin == RULES_BESIDE_PROGRAM) return true;

  StagedProgramHold staged(new StagedProgram);
  std::vector<std::string> notes;
  {
    // The guard knows the folder from the moment it exists.
    SignalsHeld held;
    staged.get_deleter().guard_slot = guard_add_cleanup(unstage_on_signal, staged.get());
    if (!stage_program(program, choice->rules.path, staged.get(), &notes, err)) return false;
  }
  for (const std::string& note : notes) say_note(note, options.quiet);
  choice->program = staged->program;
  choice->staged = std::move(staged);
  return true;
}
