// Which rule file a run uses: the one given with --rules, else the user's
// own under the configuration folder, else the one beside vizuzi, found as
// vizuzi itself finds it. Nothing here reads the environment: the folders
// come in as values, so that a caller (or a test) decides what they are.
#pragma once

#include <sys/stat.h>

#include <string>

enum RuleOrigin {
  RULES_GIVEN,           // --rules FILE
  RULES_PER_USER,        // the user's own file, per_user_rule_path
  RULES_BESIDE_PROGRAM,  // the file beside the program, as vizuzi reads it
};

// The folders a user's own rule file is found under; empty means unset.
struct UserFolders {
  std::string xdg_config_home;  // $XDG_CONFIG_HOME
  std::string home;             // $HOME
};

// $XDG_CONFIG_HOME and $HOME as this process has them.
UserFolders user_folders_from_environment();

struct RuleSource {
  std::string path;         // the rule file (given: as given; otherwise absolute)
  RuleOrigin origin = RULES_BESIDE_PROGRAM;
  bool present = false;     // a readable regular file is there; only beside
                            // the program can it be missing (vizuzi then has no rules)
  std::string description;  // one line for --list and --help
  // The file as its check saw it, through the descriptor it opened
  // (zeroes where it was not looked at): what names its staging entry.
  struct stat identity = {};
};

// Where a user's own rule file goes: ${XDG_CONFIG_HOME:-$HOME/.config}/
// vizuzi/vizuzi.cfg. An XDG_CONFIG_HOME that is empty or relative is ignored,
// and so is a relative HOME; empty when no absolute folder is left.
std::string per_user_rule_path(const UserFolders& folders);

// The rule file that `program` reads when run: beside the file the program
// path leads to with its symbolic links resolved (where the kernel says the
// running program lies), named by rule_file_name, or with the upper-case
// extension where no file of the first name exists. `*present` tells whether
// a readable regular file is there. False with *err when the program cannot
// be found.
bool rule_file_beside(const std::string& program, std::string* path, bool* present, std::string* err);

// The rule file for a run of `program`: `given` (the --rules value; nullptr:
// none) when there is one, else the user's own file when something is at
// per_user_rule_path (or may be: a folder on the way that this user may not
// search counts), else the file beside the program. False with *err (one
// line, saying what to do) when the given file or the user's own one is
// missing, unreadable, a folder or not a regular file, or when the program
// cannot be found.
bool find_rule_source(const char* given, const UserFolders& folders, const std::string& program,
                      RuleSource* source, std::string* err);

// The part of --help on the rules: where they come from, where a user's
// own file goes, and the one in use (`in_use`: a RuleSource's description,
// or why none can be used).
std::string rule_source_help(const UserFolders& folders, const std::string& in_use);

// Whether `path`, given with --rules, can be read as a rule file. False with
// *err, e.g. "--rules notes.cfg: no such file; give the path of a rule file".
// *seen (where given) gets the file as the check saw it.
bool check_given_rule_file(const std::string& path, std::string* err, struct stat* seen = nullptr);
