#include "rules/rule_path.h"

#include <unistd.h>

// The kernel names the file the running program was loaded from, whatever
// argv[0] says (a bare command name found on PATH, a symlink, a relative path).
bool own_executable_path(char* out, std::size_t capacity) {
  if (capacity == 0) return false;
  ssize_t n = readlink("/proc/self/exe", out, capacity);
  if (n <= 0 || static_cast<std::size_t>(n) >= capacity) {
    out[0] = '\0';
    return false;
  }
  out[n] = '\0';
  return true;
}
