#include "rules/rule_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// Absent as open sees it: no file of that name at all.
bool absent(const char* path) {
  struct stat info;
  return stat(path, &info) != 0 && errno == ENOENT;
}

}  // namespace

bool rule_file_name(const char* program_path, char* out, std::size_t capacity) {
  if (capacity > 0) out[0] = '\0';
  std::size_t length = std::strlen(program_path);
  if (length == 0) return false;
  const char* slash = std::strrchr(program_path, '/');
  std::size_t name_length = slash ? length - (slash + 1 - program_path) : length;

  // "name.ext" keeps its dot and trades the three characters for "cfg";
  // a name without such an extension gets ".cfg" added.
  bool has_extension = name_length >= 4 && program_path[length - 4] == '.';
  std::size_t kept = has_extension ? length - 3 : length;
  const char* suffix = has_extension ? "cfg" : ".cfg";
  std::size_t needed = kept + std::strlen(suffix) + 1;
  if (needed > capacity) return false;
  std::memcpy(out, program_path, kept);
  std::strcpy(out + kept, suffix);
  return true;
}

void upper_case_extension(char* rule_file) {
  std::size_t length = std::strlen(rule_file);
  if (length >= 3) std::memcpy(rule_file + length - 3, "CFG", 3);
}

bool find_rule_file(const char* program_path, char* out, std::size_t capacity, bool* present) {
  *present = false;
  if (!rule_file_name(program_path, out, capacity)) return false;
  *present = !absent(out);
  if (*present) return true;
  // Only an absent name is tried again; anything else in its place (a
  // folder, an unreadable file) stands for the rule file.
  upper_case_extension(out);
  *present = !absent(out);
  if (!*present) rule_file_name(program_path, out, capacity);
  return true;
}
