/*
 * Inspects a staging root after muro-host has run and sorts what lies there. staging_entries picks
 * the complete entries of the cache folder, and staging_leftovers reports the names that are
 * neither the cache folder nor one of those entries. The other two functions prepare runs: one
 * ages the cache, one finds a root on another file system.
 */
#include "testing/staging_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

#include "testing/run_program.h"

namespace {

namespace fs = std::filesystem;

const char CACHE[] = "vizuzi";

bool is_key(const std::string& name) {
  return name.size() == 16 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A program beside its rules ("NAME" and "NAME.cfg", or "NAME.EXT" and
// "NAME.cfg"), nothing else.
bool is_complete(const fs::path& entry) {
  std::set<std::string> names = names_in(entry.string());
  if (names.size() != 2) return false;
  for (const std::string& name : names) {
    // Does not follow links: a linked rule file is accepted, but a linked program is not, nor is a
    // folder under either name.
    fs::file_status status = fs::symlink_status(entry / name);
    bool rules = name.ends_with(".cfg") && (fs::is_symlink(status) || fs::is_regular_file(status));
    bool program = fs::is_regular_file(status);
    if (!rules && !program) return false;
  }
  return true;
}

}  // namespace

std::set<std::string> staging_entries(const std::string& root) {
  std::set<std::string> entries;
  const fs::path cache = fs::path(root) / CACHE;
  // A link in place of the cache folder counts as no cache.
  if (!fs::is_directory(fs::symlink_status(cache))) return entries;
  for (const std::string& name : names_in(cache.string()))
    if (is_key(name) && is_complete(cache / name)) entries.insert(name);
  return entries;
}

std::set<std::string> staging_leftovers(const std::string& root) {
  std::set<std::string> left;
  for (const std::string& name : names_in(root))
    if (name != CACHE) left.insert(name);
  const fs::path cache = fs::path(root) / CACHE;
  if (!fs::is_directory(fs::symlink_status(cache))) return left;
  const std::set<std::string> entries = staging_entries(root);
  for (const std::string& name : names_in(cache.string()))
    if (!entries.count(name)) left.insert(std::string(CACHE) + "/" + name);
  return left;
}

// Shifts access and modification times of the names directly in the cache folder, not of the files
// inside an entry. lstat and AT_SYMLINK_NOFOLLOW go together, so a link has its own times moved
// and not its target's.
void age_staging_cache(const std::string& root, int seconds) {
  const fs::path cache = fs::path(root) / CACHE;
  for (const std::string& name : names_in(cache.string())) {
    struct stat info;
    const std::string path = (cache / name).string();
    if (lstat(path.c_str(), &info) != 0) continue;
    timespec times[2] = {info.st_atim, info.st_mtim};
    times[0].tv_sec -= seconds;
    times[1].tv_sec -= seconds;
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
}

std::string other_file_system_folder() {
  struct stat programs;
  if (stat(bin_dir().c_str(), &programs) != 0) return "";
  for (const char* candidate : {"/dev/shm", "/run/shm", "/tmp"}) {
    struct stat info;
    struct statvfs mount;
    // A different st_dev means another file system. The folder must also let this process create
    // files, and its mount must allow programs to run.
    if (stat(candidate, &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev != programs.st_dev &&
        access(candidate, W_OK | X_OK) == 0 && statvfs(candidate, &mount) == 0 && !(mount.f_flag & ST_NOEXEC))
      return candidate;
  }
  return "";
}
