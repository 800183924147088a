// Running the real vizuzi with a rule file of our choosing, without touching
// the installed program or the rule file beside it.
//
// vizuzi reads the rule file beside its own executable, and finds that
// through /proc/self/exe, which names the file the kernel loaded with every
// symbolic link resolved: a symbolic link to vizuzi in a folder of our own
// would still read the rules beside the installed program. So the program
// itself goes into a private folder (mode 0700, from mkdtemp, so that two
// runs at once never meet), under its own name: as a hard link, which costs
// nothing, or, where the kernel refuses one (another file system, or
// protected_hardlinks and a program the user does not own), as a copy with
// the program's mode. Beside it, under the name vizuzi looks for, lies a
// symbolic link to the rule file's absolute path, so that vizuzi opens and
// reads exactly that file.
//
// The paths are kept in fixed arrays, so that a signal handler can remove
// everything with unlink and rmdir alone.
#pragma once

#include <climits>
#include <string>

struct StagedProgram {
  char folder[PATH_MAX] = {};     // the private folder; empty: nothing staged
  char program[PATH_MAX] = {};    // the program inside it: the path to exec
  char rule_link[PATH_MAX] = {};  // the symbolic link to the rule file beside it
  // The program is a copy, not a hard link. Only the tests read it, to see
  // that the copy is made where a hard link is refused.
  bool copied = false;
};

// Where private folders are made, and the environment variable that named
// the folder, so that an error can say which one to set instead.
struct StagingRoot {
  std::string folder;
  const char* variable = nullptr;  // "XDG_RUNTIME_DIR" or "TMPDIR"; nullptr: /tmp, the default
};

// $XDG_RUNTIME_DIR when it is usable (an absolute path to a folder that can
// be written and whose programs can be run), else $TMPDIR when it is, else
// /tmp. The values come in as given, empty for unset.
StagingRoot staging_root(const std::string& xdg_runtime_dir, const std::string& tmpdir);

// Stages `program` (its symbolic links resolved) with `rule_file` in a new
// folder under `root`, unstaging first whatever *staged held. The rule file
// is not checked here: check_given_rule_file does that. On failure nothing
// is left behind, *staged is empty and *err holds one line that says what
// to do. While it works, *staged always names what exists so far, so that
// unstage_program_now from a signal handler removes it.
bool stage_program(const std::string& program, const std::string& rule_file, const StagingRoot& root,
                   StagedProgram* staged, std::string* err);

// The same under staging_root of this process's $XDG_RUNTIME_DIR and $TMPDIR.
bool stage_program(const std::string& program, const std::string& rule_file, StagedProgram* staged,
                   std::string* err);

// Removes the link, the program and the folder, and empties *staged; safe to
// call again, and on a StagedProgram that holds nothing.
void unstage_program(StagedProgram* staged);

// The same removal for a signal handler: only unlink and rmdir on the stored
// paths, no allocation; *staged is left as it is.
void unstage_program_now(const StagedProgram& staged);
