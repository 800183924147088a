#include "muro-host/rules/rule_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "muro-host/base/path_parts.h"
#include "muro-host/base/user_locale.h"
#include "rules/rule_path.h"

namespace {

const char PER_USER_TAIL[] = "/vizuzi/vizuzi.cfg";

// What keeps `path` from being read as a rule file, or "" when nothing does.
// It is opened as vizuzi's loader opens it (without waiting for a pipe's
// writer) and only a regular file counts; *seen (where given) gets what
// the descriptor shows.
std::string rule_file_problem(const std::string& path, struct stat* seen = nullptr) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int error = errno;
  if (fd < 0) {
    if (error == ENOENT || error == ENOTDIR) return "no such file";
    // A folder opens read-only; one that does not (no permission) still says what it is.
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "is a folder";
    return std::string("cannot be read (") + system_error_text(error) + ")";
  }
  struct stat info;
  std::string problem;
  if (fstat(fd, &info) != 0) problem = std::string("cannot be read (") + system_error_text(errno) + ")";
  else if (S_ISDIR(info.st_mode)) problem = "is a folder";
  else if (!S_ISREG(info.st_mode)) problem = "is not a regular file";
  else if (seen) *seen = info;
  close(fd);
  return problem;
}

// Whether an entry is at `path`, or may be: only a missing one (or a file
// where a folder should be) says that nothing is. A folder on the way that
// may not be searched hides what is there, which is no sign that nothing is.
bool may_be_there(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool is_absolute(const std::string& folder) { return !folder.empty() && folder[0] == '/'; }

// `text` as lines of at most HELP_WIDTH columns, broken at spaces, the
// later ones indented by two; a word longer than a line (a path) stays whole.
constexpr std::size_t HELP_WIDTH = 80;

std::string wrapped(const std::string& text) {
  std::string out, line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.find(' ', at), text.size());
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() > HELP_WIDTH) {
      out += line + "\n";
      line = "  " + word;
    } else {
      line += (line.empty() ? "" : " ") + word;
    }
  }
  return out + line + "\n";
}

// "; your own go in P", or nothing when there is no place for them.
std::string own_rules_hint(const std::string& per_user) {
  return per_user.empty() ? "" : "; your own go in " + per_user;
}

}  // namespace

UserFolders user_folders_from_environment() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  return {xdg ? xdg : "", home ? home : ""};
}

std::string per_user_rule_path(const UserFolders& folders) {
  if (is_absolute(folders.xdg_config_home)) return folders.xdg_config_home + PER_USER_TAIL;
  if (is_absolute(folders.home)) return folders.home + "/.config" + PER_USER_TAIL;
  return "";
}

bool rule_file_beside(const std::string& program, std::string* path, bool* present, std::string* err) {
  char real[PATH_MAX];
  if (!realpath(program.c_str(), real)) {
    *err = program + ": " + (errno == ENOENT || errno == ENOTDIR ? "no such program" : system_error_text(errno)) +
           "; give --program PATH";
    return false;
  }
  char name[PATH_MAX];
  bool found = false;
  if (!find_rule_file(real, name, sizeof name, &found)) {
    *err = std::string(real) + ": path too long to name a rule file beside it; give --rules FILE";
    return false;
  }
  *path = name;
  *present = found && rule_file_problem(name).empty();
  return true;
}

bool find_rule_source(const char* given, const UserFolders& folders, const std::string& program,
                      RuleSource* source, std::string* err) {
  std::string per_user = per_user_rule_path(folders);
  if (given) {
    struct stat seen;
    if (!check_given_rule_file(given, err, &seen)) return false;
    *source = {given, RULES_GIVEN, true, std::string("rules from ") + given + " (given with --rules)", seen};
    return true;
  }

  if (!per_user.empty() && may_be_there(per_user)) {
    // Something the user put there is meant as their rules: a broken one is
    // reported rather than passed over for the bundled rules.
    struct stat seen;
    std::string problem = rule_file_problem(per_user, &seen);
    if (!problem.empty()) {
      *err = "your own rule file " + per_user + ": " + problem + "; put a rule file there, or give --rules FILE";
      return false;
    }
    *source = {per_user, RULES_PER_USER, true, "rules from " + per_user + " (your own; --rules FILE uses another)",
               seen};
    return true;
  }

  std::string beside;
  bool present = false;
  if (!rule_file_beside(program, &beside, &present, err)) return false;
  std::string hint = own_rules_hint(per_user);
  std::string description =
      present ? "rules from " + beside + " (beside " + last_part(program) + hint + ")"
              : "no rules: none at " + beside + " beside " + last_part(program) + hint;
  *source = {beside, RULES_BESIDE_PROGRAM, present, description};
  return true;
}

bool check_given_rule_file(const std::string& path, std::string* err, struct stat* seen) {
  std::string problem = rule_file_problem(path, seen);
  if (problem.empty()) return true;
  *err = "--rules " + path + ": " + problem + "; give the path of a rule file";
  return false;
}

std::string rule_source_help(const UserFolders& folders, const std::string& in_use) {
  std::string per_user = per_user_rule_path(folders);
  if (per_user.empty()) per_user = std::string("$XDG_CONFIG_HOME") + PER_USER_TAIL;
  return "Rules: those in FILE with --rules FILE; else your own, in\n"
         "  " + per_user + ",\n"
         "when that file exists; else those in the vizuzi.cfg beside vizuzi.\n"
         "muro-host --check-rules checks the rule file, and --list shows its rules.\n" +
         wrapped("In use: " + in_use);
}
