// The staging cache: one folder, `vizuzi` in the staging root, that keeps
// what was staged (rules/staged_program.h) for the next run to start again
// at the cost of a few system calls.
//
// An entry is a folder named by its key (entry_key): the program's
// identity, the rule file's path and identity, and the rules that vizuzi
// is to read there, a link to the file or the bytes of a carried-over
// copy, so that a changed program or rule file, or other rules, name
// another entry. It is built under a temporary name (tmp-XXXXXX) and
// renamed into place only whole: under a key there is a complete entry or
// none. A run holds the entry it starts programs from with a shared flock
// on the entry's descriptor, as long as it is staged (the programs and
// helpers it starts share the descriptor, and so the lock); a removal
// takes an exclusive lock without waiting, so that an entry in use is
// never removed, renames the entry away (old-KEY-PID) and only then
// deletes what it held.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

// The cache folder's name in a staging root.
constexpr char STAGING_CACHE[] = "vizuzi";
// The entries kept: the least recently used beyond them go once a new one
// is made.
constexpr std::size_t STAGING_CACHE_ENTRIES = 8;
// A folder being built is named ENTRY_BUILD_PREFIX + six characters; one
// that nobody holds and that is older than this was left by a run that
// ended while building it.
constexpr char ENTRY_BUILD_PREFIX[] = "tmp-";
constexpr int STALE_BUILD_SECONDS = 60;
// An entry's name: this many hexadecimal digits.
constexpr std::size_t ENTRY_KEY_LENGTH = 16;

// What an entry holds, and so what names it.
struct EntryWant {
  struct stat program = {};  // the program, as its descriptor shows it
  std::string program_name;  // its name in the entry
  std::string rule_name;     // the rules' name beside it
  std::string rule_path;     // the rule file's absolute path: the link's target
  struct stat rules = {};    // the rule file's identity; zeroes where it cannot be seen
  const std::string* rule_text = nullptr;  // the carried-over copy held instead of the link
};

// The name of the entry that holds `want`.
std::string entry_key(const EntryWant& want);

enum EntryFound {
  ENTRY_HELD,    // opened and held, as wanted
  ENTRY_ABSENT,  // no entry by that name
  ENTRY_BUSY,    // being removed
  ENTRY_WRONG,   // holding something else, or removed meanwhile
};

// Opens the entry `name` of the cache folder `cache_fd` and holds it (a
// shared lock on *fd, close-on-exec, above the standard three) when it
// holds what `want` asks for: the program itself, or a copy with its size,
// mode and modification time (*copied then), and the link to the rule file
// or the same bytes of carried-over rules.
EntryFound hold_entry(int cache_fd, const char* name, const EntryWant& want, int* fd, bool* copied);

// Marks the entry held through `fd` as used now, for the order in which
// entries go.
void touch_entry(int fd);

// Renames the complete folder `building` into place as `key`, never over
// an entry already there. False, with errno, when another run put one
// there first or the rename fails.
bool install_entry(int cache_fd, const char* building, const char* key);

// Removes the entry `name` unless a run holds it: renamed away first, then
// emptied and removed. False when it is held or gone.
bool retire_entry(int cache_fd, const char* name);

// After a new entry was made: the least recently used entries beyond
// `keep` removed (those held stay), folders whose building ended before
// they were put in place removed once older than STALE_BUILD_SECONDS, and
// removals that were cut short finished.
void tidy_staging_cache(int cache_fd, std::size_t keep);
