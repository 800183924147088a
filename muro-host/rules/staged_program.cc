#include "muro-host/rules/staged_program.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "muro-host/base/io.h"
#include "muro-host/base/path_parts.h"
#include "muro-host/base/user_locale.h"
#include "muro-host/rules/private_folder.h"
#include "muro-host/rules/staging_cache.h"
#include "rules/rule_path.h"

namespace {

// How a path through one of this process's descriptors begins.
constexpr char DESCRIPTOR_PATH_PREFIX[] = "/proc/self/fd/";
// A folder of one run's own in the root, where the staging cache cannot be used.
constexpr char ONE_OFF_TEMPLATE[] = "vizuzi-XXXXXX";

// Puts `text` into `slot` (room for `capacity` bytes) so that a signal
// handler finds either an empty slot or the whole text: the first byte,
// which makes the slot non-empty, is written last.
bool store_text(char* slot, std::size_t capacity, const std::string& text) {
  if (text.empty() || text.size() >= capacity) return false;
  std::memcpy(slot + 1, text.c_str() + 1, text.size());  // the zero byte too
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot[0] = text[0];
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return true;
}

template <std::size_t N>
bool store_text(char (&slot)[N], const std::string& text) {
  return store_text(slot, N, text);
}

void clear_text(char* slot) {
  slot[0] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void store_descriptor(int* slot, int fd) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  *slot = fd;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

std::string descriptor_path(int fd) { return DESCRIPTOR_PATH_PREFIX + std::to_string(fd); }

// The program being staged (a path to it whose last part is no link),
// opened (O_PATH) only when an entry is to be built: what is linked or
// copied is then one file, whatever replaces the path meanwhile. A later
// run compares what an entry holds with the program it wants, so an entry
// built from a program replaced since its identity was taken is never
// used for the other.
struct OpenProgram {
  const char* path = nullptr;
  int fd = -1;
  struct stat info = {};
  explicit OpenProgram(const char* program_path) : path(program_path) {}
  OpenProgram(const OpenProgram&) = delete;
  OpenProgram& operator=(const OpenProgram&) = delete;
  ~OpenProgram() {
    if (fd >= 0) close(fd);
  }
  // 0, or the errno of what failed.
  int open_once() {
    if (fd < 0) fd = open(path, O_PATH | O_CLOEXEC);
    if (fd < 0) return errno;
    return fstat(fd, &info) == 0 ? 0 : errno;
  }
};

// Copies `program` to the new file `name` in the folder `folder_fd` with
// the same permission bits (set-user-ID and the like are not the copy's to
// have) and times, so that a later run can tell the copy's program.
// Kept for later runs, so synced: a crash leaves no short copy under a
// key. Returns 0, or the errno of what failed.
int copy_program(const OpenProgram& program, int folder_fd, const char* name) {
  int in = open(descriptor_path(program.fd).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  int out = openat(folder_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  int error = out < 0 ? errno : 0;
  const timespec times[2] = {program.info.st_atim, program.info.st_mtim};
  if (!error && !copy_all(in, out)) error = errno;
  if (!error && fchmod(out, program.info.st_mode & 0777) != 0) error = errno;
  if (!error && futimens(out, times) != 0) error = errno;
  if (!error && fsync(out) != 0) error = errno;
  if (out >= 0 && close(out) != 0 && !error) error = errno;
  close(in);
  return error;
}

// Writes `text` as the new file `name` in the folder `folder_fd`, readable
// by its owner alone. Returns 0, or the errno of what failed. Not synced:
// a later run compares it with the rules it wants before it uses it.
int write_rule_copy(int folder_fd, const char* name, const std::string& text) {
  int out = openat(folder_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return errno;
  int error = write_all(out, text.data(), text.size()) ? 0 : errno;
  if (close(out) != 0 && !error) error = errno;
  return error;
}

// Where the rule file is, as an absolute path: the link must not depend on
// the folder it lies in.
bool absolute_path(const std::string& path, std::string* absolute, std::string* err) {
  if (path.empty()) {
    *err = "no rule file given; give the path of a rule file";
    return false;
  }
  if (path[0] == '/') {
    *absolute = path;
    return true;
  }
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) {
    *err = std::string("cannot tell the current folder (") + system_error_text(errno) +
           "); give the rule file's full path";
    return false;
  }
  *absolute = std::string(cwd) + "/" + path;
  return true;
}

// Why a root was passed over, and what to set TMPDIR to so that the next
// run finds one.
struct RootRefusal {
  std::string folder;
  std::string why;
  const char* wanted;
};

constexpr const char* OWN_FOLDER = "a folder of your own that only you can write";

// Opens `root` and checks, through the descriptor, that another user can
// neither swap what is made in it nor stop a program there from running.
// The descriptor, or -1 with *refusal.
int open_root(const StagingRoot& root, RootRefusal* refusal) {
  *refusal = {root.folder, "", OWN_FOLDER};
  if (root.folder[0] != '/') {
    refusal->why = "not an absolute path";
    return -1;
  }
  int fd = open(root.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat info;
  struct statvfs mount;
  if (fd < 0 || fstat(fd, &info) != 0 || fstatvfs(fd, &mount) != 0) {
    refusal->why = errno == ENOTDIR ? "not a folder" : system_error_text(errno);
  } else if (info.st_uid != geteuid() && info.st_uid != 0) {
    refusal->why = "not yours (owned by user " + std::to_string(info.st_uid) + ")";
  } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX)) {
    refusal->why = "others may write in it and it has no sticky bit (mode " + octal_mode(info.st_mode) + ")";
  } else if (mount.f_flag & ST_NOEXEC) {
    refusal->why = "mounted noexec";
    refusal->wanted = "a folder whose programs can run";
  } else {
    return above_standard_descriptors(fd);
  }
  if (fd >= 0) close(fd);
  return -1;
}

// "set VARIABLE to WHAT", for the variable that chose `root` (TMPDIR for
// /tmp); one that is used before TMPDIR says so.
std::string set_advice(const StagingRoot& root, const std::string& what) {
  std::string variable = root.variable ? root.variable : "TMPDIR";
  return "set " + variable + " to " + what + (variable == "TMPDIR" ? "" : " (it is used before TMPDIR)");
}

// The refusal of a root where no folder can be made.
RootRefusal cannot_make_folder(const StagingRoot& root) {
  return {root.folder, std::string("cannot make a folder in it (") + system_error_text(errno) + ")",
          "another folder of your own"};
}

// Makes a private folder from `folder_template` in `staged->parent_fd`
// (whose path is `parent`) and opens it, storing each part in *staged as
// it comes. False with *refusal.
bool make_private_folder(const StagingRoot& root, const std::string& parent, const char* folder_template,
                         StagedProgram* staged, RootRefusal* refusal) {
  std::string path = descriptor_path(staged->parent_fd) + "/" + folder_template;
  std::string why;
  if (!mkdtemp(path.data())) {
    *refusal = cannot_make_folder(root);
    return false;
  }
  std::string name = path.substr(path.size() - std::strlen(folder_template));
  store_text(staged->folder_name, name);
  int folder_fd = open_private_folder(staged->parent_fd, staged->folder_name, &why);
  if (folder_fd < 0) {
    *refusal = {root.folder, "the folder made in it, " + name + ", is " + why, OWN_FOLDER};
    return false;
  }
  store_descriptor(&staged->folder_fd, folder_fd);
  store_text(staged->folder, parent + "/" + name);
  return true;
}

// Puts the program and the rules (the link to the rule file, or the
// carried-over copy) into the folder just made.
bool fill_private_folder(const StagingRoot& root, OpenProgram& program, const EntryWant& want,
                         StagedProgram* staged, std::string* err) {
  const char* folder = staged->folder;
  int folder_fd = staged->folder_fd;
  int error = program.open_once();
  if (error || linkat(AT_FDCWD, descriptor_path(program.fd).c_str(), folder_fd, staged->program_name,
                      AT_SYMLINK_FOLLOW) != 0) {
    staged->copied = true;
    if (!error) error = copy_program(program, folder_fd, staged->program_name);
    if (error) {
      *err = "cannot copy " + want.program_name + " into " + folder + " (" + system_error_text(error) +
             "); make room there or " + set_advice(root, "another folder");
      return false;
    }
  }
  if (want.rule_text) {
    if (int error = write_rule_copy(folder_fd, staged->rule_name, *want.rule_text)) {
      *err = std::string("cannot write the rules carried over into ") + folder + " (" + system_error_text(error) +
             "); make room there or " + set_advice(root, "another folder");
      return false;
    }
  } else if (symlinkat(want.rule_path.c_str(), folder_fd, staged->rule_name) != 0) {
    *err = std::string("cannot link the rule file into ") + folder + " (" + system_error_text(errno) + ")";
    return false;
  }
  return true;
}

// The path to start the program by, once its folder is the one it stays in.
void set_program_path(StagedProgram* staged) {
  store_text(staged->program, descriptor_path(staged->folder_fd) + "/" + staged->program_name);
}

// Runs from the entry `fd` held, named `folder`.
void use_entry(int fd, const std::string& folder, bool copied, StagedProgram* staged) {
  store_descriptor(&staged->folder_fd, fd);
  store_text(staged->folder, folder);
  staged->copied = copied;
  set_program_path(staged);
}

enum StagingOutcome { STAGED, PASSED_OVER, FAILED };

// Stages in the cache folder `staged->parent_fd` of `root`: the entry of
// `key` where it holds what is wanted, else one built now and put in place.
StagingOutcome stage_in_cache(const StagingRoot& root, const std::string& key, OpenProgram& program,
                              const EntryWant& want, StagedProgram* staged, RootRefusal* refusal, std::string* err) {
  const int cache_fd = staged->parent_fd;
  const std::string cache = root.folder + "/" + STAGING_CACHE;
  int fd = -1;
  bool copied = false;
  switch (hold_entry(cache_fd, key.c_str(), want, &fd, &copied)) {
    case ENTRY_HELD:
      touch_entry(fd);
      use_entry(fd, cache + "/" + key, copied, staged);
      return STAGED;
    case ENTRY_WRONG:
      retire_entry(cache_fd, key.c_str());
      break;
    case ENTRY_ABSENT:
    case ENTRY_BUSY:
      break;
  }
  const std::string build_template = ENTRY_BUILD_PREFIX + std::string("XXXXXX");
  if (!make_private_folder(root, cache, build_template.c_str(), staged, refusal)) return PASSED_OVER;
  // Held while it is built, so that no tidy takes it for one left by a run
  // that ended, and then while it is used.
  flock(staged->folder_fd, LOCK_SH);
  if (!fill_private_folder(root, program, want, staged, err)) return FAILED;
  const std::string building = staged->folder_name;
  // Once in place it is no longer this run's to remove: forgotten first,
  // so that a signal can never take it apart under its key.
  clear_text(staged->folder_name);
  if (install_entry(cache_fd, building.c_str(), key.c_str())) {
    store_text(staged->folder, cache + "/" + key);
    set_program_path(staged);
    tidy_staging_cache(cache_fd, STAGING_CACHE_ENTRIES);
    return STAGED;
  }
  store_text(staged->folder_name, building);
  // Another run put the same entry in place meanwhile: that one is used,
  // and this one goes. Where it cannot be (it is being removed), this one
  // serves this run alone and goes at its end.
  if (hold_entry(cache_fd, key.c_str(), want, &fd, &copied) == ENTRY_HELD) {
    unstage_program_now(*staged);
    clear_text(staged->folder_name);
    int was = staged->folder_fd;
    use_entry(fd, cache + "/" + key, copied, staged);
    close(was);
    return STAGED;
  }
  set_program_path(staged);
  return STAGED;
}

// Stages in a folder of this run's own in `root` (its descriptor
// `staged->parent_fd`), removed at the end: where the cache folder there
// is not one that only we can change.
StagingOutcome stage_one_off(const StagingRoot& root, OpenProgram& program, const EntryWant& want,
                             StagedProgram* staged, RootRefusal* refusal, std::string* err) {
  if (!make_private_folder(root, root.folder, ONE_OFF_TEMPLATE, staged, refusal)) return PASSED_OVER;
  if (!fill_private_folder(root, program, want, staged, err)) return FAILED;
  set_program_path(staged);
  return STAGED;
}

// Stages in the checked root `root_fd` (which *staged then owns): in its
// cache folder, made where there is none yet, or, where the one there is
// another user's, a symbolic link or open to others, in a folder of the
// run's own.
StagingOutcome stage_in_root(const StagingRoot& root, int root_fd, const std::string& key, OpenProgram& program,
                             const EntryWant& want, StagedProgram* staged, RootRefusal* refusal, std::string* err) {
  store_descriptor(&staged->parent_fd, root_fd);
  std::string why;
  int cache_fd = open_private_folder(root_fd, STAGING_CACHE, &why);
  if (cache_fd < 0) {
    if (mkdirat(root_fd, STAGING_CACHE, 0700) != 0 && errno != EEXIST) {
      *refusal = cannot_make_folder(root);
      return PASSED_OVER;
    }
    // Made now, by this run or by another at the same time.
    cache_fd = open_private_folder(root_fd, STAGING_CACHE, &why);
  }
  if (cache_fd < 0) return stage_one_off(root, program, want, staged, refusal, err);
  store_descriptor(&staged->parent_fd, cache_fd);
  close(root_fd);
  return stage_in_cache(root, key, program, want, staged, refusal, err);
}

// The one line that refuses to stage when every root was passed over.
std::string no_root_left(const std::string& program_name, const std::vector<RootRefusal>& refusals) {
  std::string line = "no folder to stage " + program_name + " in: ";
  for (const RootRefusal& refusal : refusals) line += refusal.folder + ": " + refusal.why + "; ";
  return line + "set TMPDIR to " + (refusals.empty() ? OWN_FOLDER : refusals.back().wanted);
}

}  // namespace

std::vector<StagingRoot> staging_roots(const std::string& xdg_runtime_dir, const std::string& tmpdir) {
  std::vector<StagingRoot> roots;
  auto add = [&roots](const std::string& folder, const char* variable) {
    if (folder.empty()) return;
    for (const StagingRoot& root : roots)
      if (root.folder == folder) return;
    roots.push_back({folder, variable});
  };
  add(xdg_runtime_dir, "XDG_RUNTIME_DIR");
  add(tmpdir, "TMPDIR");
  add("/tmp", nullptr);
  return roots;
}

int staged_folder_descriptor(const char* path, const char** name) {
  constexpr std::size_t prefix = sizeof DESCRIPTOR_PATH_PREFIX - 1;
  if (std::strncmp(path, DESCRIPTOR_PATH_PREFIX, prefix) != 0) return -1;
  int fd = 0;
  const char* p = path + prefix;
  for (; *p >= '0' && *p <= '9' && fd < 1 << 24; ++p) fd = fd * 10 + (*p - '0');
  if (p == path + prefix || *p != '/') return -1;
  if (name) *name = p + 1;
  return fd;
}

std::string shown_program_path(const char* path) {
  const char* name = nullptr;
  int folder = staged_folder_descriptor(path, &name);
  char shown[PATH_MAX];
  ssize_t n = folder >= 0 ? readlink(descriptor_path(folder).c_str(), shown, sizeof shown) : -1;
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof shown) return path;
  return std::string(shown, static_cast<std::size_t>(n)) + "/" + name;
}

bool stage_program(const std::string& program, const std::string& rule_file, const std::vector<StagingRoot>& roots,
                   StagedProgram* staged, std::vector<std::string>* notes, std::string* err,
                   const std::string* rule_text, const struct stat* rule_identity) {
  unstage_program(staged);
  auto fail = [&](const std::string& message) {
    unstage_program(staged);
    *err = message;
    return false;
  };

  // A path whose last part is no symbolic link names the program file, by
  // its own name, whatever the folders on the way are: one lstat then says
  // all that the link-free path would.
  char real[PATH_MAX];
  EntryWant want;
  const char* path = program.c_str();
  if (lstat(path, &want.program) != 0 || !S_ISREG(want.program.st_mode)) {
    if (!realpath(path, real)) return fail(program + ": no such program; give --program PATH");
    if (stat(real, &want.program) != 0 || !S_ISREG(want.program.st_mode))
      return fail(program + ": not a program; give --program PATH");
    path = real;
  }
  OpenProgram opened(path);
  want.program_name = last_part(path);
  want.rule_text = rule_text;
  if (!absolute_path(rule_file, &want.rule_path, err)) return false;
  char rule_name[PATH_MAX];
  if (!rule_file_name(want.program_name.c_str(), rule_name, sizeof rule_name) || std::strlen(rule_name) > NAME_MAX)
    return fail(program + ": too long a name to stage beside a rule file; give --program a shorter one");
  want.rule_name = rule_name;
  if (rule_identity) want.rules = *rule_identity;
  else if (stat(want.rule_path.c_str(), &want.rules) != 0) want.rules = {};
  const std::string key = entry_key(want);

  std::vector<RootRefusal> refusals;
  for (const StagingRoot& root : roots) {
    RootRefusal refusal;
    // vizuzi finds its rule file by the folder's path: it must fit, in
    // the cache folder, whose paths are the longer.
    char rule_path[PATH_MAX];
    if (!rule_file_name((root.folder + "/" + STAGING_CACHE + "/" + key + "/" + want.program_name).c_str(), rule_path,
                        sizeof rule_path)) {
      refusals.push_back({root.folder, "too long a path to run a program from", "a shorter one"});
      continue;
    }
    int root_fd = open_root(root, &refusal);
    if (root_fd < 0) {
      refusals.push_back(refusal);
      continue;
    }
    store_text(staged->program_name, want.program_name);
    store_text(staged->rule_name, want.rule_name);
    StagingOutcome outcome = stage_in_root(root, root_fd, key, opened, want, staged, &refusal, err);
    if (outcome == FAILED) return fail(*err);
    if (outcome == PASSED_OVER) {
      unstage_program(staged);
      refusals.push_back(refusal);
      continue;
    }
    for (const RootRefusal& passed : refusals)
      notes->push_back(passed.folder + ": " + passed.why + "; staging in " + root.folder + " instead");
    return true;
  }
  return fail(no_root_left(want.program_name, refusals));
}

bool stage_program(const std::string& program, const std::string& rule_file, StagedProgram* staged,
                   std::vector<std::string>* notes, std::string* err, const std::string* rule_text,
                   const struct stat* rule_identity) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* tmpdir = std::getenv("TMPDIR");
  return stage_program(program, rule_file, staging_roots(runtime ? runtime : "", tmpdir ? tmpdir : ""), staged,
                       notes, err, rule_text, rule_identity);
}

void unstage_program(StagedProgram* staged) {
  unstage_program_now(*staged);
  for (char* slot : {staged->program, staged->rule_name, staged->program_name, staged->folder_name, staged->folder})
    clear_text(slot);
  // Closing the folder's descriptor lets go of the entry, for this process.
  for (int* fd : {&staged->folder_fd, &staged->parent_fd}) {
    int was = *fd;
    store_descriptor(fd, -1);
    if (was >= 0) close(was);
  }
  staged->copied = false;
}

void unstage_program_now(const StagedProgram& staged) {
  // An entry in place in the cache is kept: only a folder of this run's
  // own, or one it was building, has a name to remove.
  if (!staged.folder_name[0]) return;
  int saved_errno = errno;
  if (staged.folder_fd >= 0) {
    if (staged.rule_name[0]) unlinkat(staged.folder_fd, staged.rule_name, 0);
    if (staged.program_name[0]) unlinkat(staged.folder_fd, staged.program_name, 0);
  }
  if (staged.parent_fd >= 0) unlinkat(staged.parent_fd, staged.folder_name, AT_REMOVEDIR);
  errno = saved_errno;
}
