/*
 * Splits a path at its last slash, by text alone; for "a/b/" the folder is "a/b" and the last part
 * empty.
 */
#include "muro-host/base/path_parts.h"

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string last_part(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
