#include "muro-host/rules/staging_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "muro-host/base/io.h"
#include "muro-host/rules/private_folder.h"

namespace {

constexpr char REMOVAL_PREFIX[] = "old-";
// Bumped whenever what an entry holds changes, so that entries of another
// layout are never taken for this one's.
constexpr char KEY_LAYOUT[] = "entry 1";

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// 64-bit FNV-1a: spreads the keys; what an entry holds is still compared
// before it is used, so a collision costs a new entry, never other rules.
struct KeyHash {
  std::uint64_t value = 0xcbf29ce484222325ull;
  void add(const void* bytes, std::size_t size) {
    for (const unsigned char* p = static_cast<const unsigned char*>(bytes); size--; ++p)
      value = (value ^ *p) * 0x100000001b3ull;
  }
  void add(const std::string& text) {
    std::uint64_t size = text.size();  // the size first: no two lists of texts run together
    add(&size, sizeof size);
    add(text.data(), text.size());
  }
  void add_identity(const struct stat& info) {
    for (std::uint64_t field : {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::uint64_t(info.st_size),
                                std::uint64_t(info.st_mtim.tv_sec), std::uint64_t(info.st_mtim.tv_nsec)})
      add(&field, sizeof field);
  }
};

bool starts_with(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

bool is_entry_name(const char* name) {
  std::size_t i = 0;
  for (; name[i]; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
      return false;
  return i == ENTRY_KEY_LENGTH;
}

bool same_identity(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The program in the entry is `want`'s: the same file, or a copy made of it.
bool holds_program(int fd, const EntryWant& want, bool* copied) {
  struct stat info;
  if (fstatat(fd, want.program_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
    return false;
  *copied = !same_identity(info, want.program);
  return !*copied || (info.st_size == want.program.st_size && same_time(info.st_mtim, want.program.st_mtim) &&
                      (info.st_mode & 0777) == (want.program.st_mode & 0777));
}

// The rules in the entry are `want`'s: the link to the rule file, or the
// very bytes carried over.
bool holds_rules(int fd, const EntryWant& want) {
  if (!want.rule_text) {
    char target[PATH_MAX];
    ssize_t n = readlinkat(fd, want.rule_name.c_str(), target, sizeof target);
    return n >= 0 && static_cast<std::size_t>(n) == want.rule_path.size() &&
           want.rule_path.compare(0, std::string::npos, target, static_cast<std::size_t>(n)) == 0;
  }
  int in = openat(fd, want.rule_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  std::string held;
  bool same = read_all(in, &held, want.rule_text->size()) == READ_AT_END && held == *want.rule_text;
  close(in);
  return same;
}

// Unlinks what the folder `fd` holds (a folder in it stays, and so does
// the folder then).
void empty_folder(int fd) {
  int list_fd = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* list = list_fd >= 0 ? fdopendir(list_fd) : nullptr;
  if (!list) {
    if (list_fd >= 0) close(list_fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* item = readdir(list))
    if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) names.push_back(item->d_name);
  closedir(list);
  for (const std::string& name : names) unlinkat(fd, name.c_str(), 0);
}

// Opens the folder `name` for removal: held exclusively (so that nobody
// uses it) and still the one under that name. -1 when it is held, gone or
// no folder.
int open_for_removal(int cache_fd, const char* name, struct stat* info) {
  int fd = openat(cache_fd, name, FOLDER_FLAGS);
  if (fd < 0) return -1;
  struct stat now;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, info) != 0 ||
      fstatat(cache_fd, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || !same_identity(*info, now)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Removes the folder `name` that nobody holds and that is older than
// `seconds`: a build that ended before it was put in place, or a removal
// cut short.
void remove_abandoned(int cache_fd, const char* name, int seconds) {
  struct stat info;
  int fd = open_for_removal(cache_fd, name, &info);
  if (fd < 0) return;
  if (std::time(nullptr) - info.st_mtim.tv_sec >= seconds) {
    empty_folder(fd);
    unlinkat(cache_fd, name, AT_REMOVEDIR);
  }
  close(fd);
}

}  // namespace

std::string entry_key(const EntryWant& want) {
  KeyHash hash;
  hash.add(KEY_LAYOUT);
  hash.add_identity(want.program);
  hash.add(want.program_name);
  hash.add(want.rule_name);
  hash.add(want.rule_path);
  hash.add_identity(want.rules);
  hash.add(want.rule_text ? "copy" : "link");
  if (want.rule_text) hash.add(*want.rule_text);
  // Written digit by digit: the formatted-output code of the C library is
  // not otherwise touched by a run, and would cost its first pages.
  std::string key(ENTRY_KEY_LENGTH, '0');
  for (std::size_t i = ENTRY_KEY_LENGTH; i-- > 0; hash.value >>= 4) key[i] = "0123456789abcdef"[hash.value & 0xf];
  return key;
}

EntryFound hold_entry(int cache_fd, const char* name, const EntryWant& want, int* fd, bool* copied) {
  int entry = above_standard_descriptors(openat(cache_fd, name, FOLDER_FLAGS));
  if (entry < 0) return errno == ENOENT ? ENTRY_ABSENT : ENTRY_WRONG;
  if (flock(entry, LOCK_SH | LOCK_NB) != 0) {
    close(entry);
    return ENTRY_BUSY;
  }
  // Held now: a removal that was under way has ended, and has left its
  // descriptor's folder empty; one that comes later waits for us.
  if (!holds_program(entry, want, copied) || !holds_rules(entry, want)) {
    close(entry);
    return ENTRY_WRONG;
  }
  *fd = entry;
  return ENTRY_HELD;
}

void touch_entry(int fd) { futimens(fd, nullptr); }

bool install_entry(int cache_fd, const char* building, const char* key) {
  return renameat2(cache_fd, building, cache_fd, key, RENAME_NOREPLACE) == 0;
}

bool retire_entry(int cache_fd, const char* name) {
  struct stat info;
  int fd = open_for_removal(cache_fd, name, &info);
  if (fd < 0) return false;
  const std::string removal = REMOVAL_PREFIX + std::string(name) + "-" + std::to_string(getpid());
  bool moved = renameat2(cache_fd, name, cache_fd, removal.c_str(), RENAME_NOREPLACE) == 0;
  if (moved) {
    empty_folder(fd);
    unlinkat(cache_fd, removal.c_str(), AT_REMOVEDIR);
  }
  close(fd);
  return moved;
}

void tidy_staging_cache(int cache_fd, std::size_t keep) {
  int list_fd = openat(cache_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* list = list_fd >= 0 ? fdopendir(list_fd) : nullptr;
  if (!list) {
    if (list_fd >= 0) close(list_fd);
    return;
  }
  struct Entry {
    std::string name;
    timespec used;
  };
  std::vector<Entry> entries;
  std::vector<std::string> builds, removals;
  while (const dirent* item = readdir(list)) {
    struct stat info;
    if (is_entry_name(item->d_name)) {
      if (fstatat(cache_fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
        entries.push_back({item->d_name, info.st_mtim});
    } else if (starts_with(item->d_name, ENTRY_BUILD_PREFIX)) {
      builds.push_back(item->d_name);
    } else if (starts_with(item->d_name, REMOVAL_PREFIX)) {
      removals.push_back(item->d_name);
    }
  }
  closedir(list);
  for (const std::string& name : builds) remove_abandoned(cache_fd, name.c_str(), STALE_BUILD_SECONDS);
  for (const std::string& name : removals) remove_abandoned(cache_fd, name.c_str(), 0);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec : a.used.tv_nsec < b.used.tv_nsec;
  });
  std::size_t left = entries.size();
  for (const Entry& entry : entries) {
    if (left <= keep) break;
    if (retire_entry(cache_fd, entry.name.c_str())) --left;
  }
}
