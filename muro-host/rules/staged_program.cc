#include "muro-host/rules/staged_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "muro-host/base/io.h"
#include "muro-host/base/path_parts.h"
#include "muro-host/base/user_locale.h"
#include "rules/rule_path.h"

namespace {

// How a path through one of this process's descriptors begins.
constexpr char DESCRIPTOR_PATH_PREFIX[] = "/proc/self/fd/";
constexpr char FOLDER_TEMPLATE[] = "vizuzi-XXXXXX";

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

// `fd`, moved above the standard three where it took one of their numbers
// (muro-host started with one closed), so that a program started with
// other standard descriptors keeps it.
int above_standard_descriptors(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

// Copies the file at `from` to the new file `name` in the folder `folder_fd`
// with the same permission bits (set-user-ID and the like are not the
// copy's to have). Returns 0, or the errno of what failed. The copy is
// private and removed after the run, so it is not synced: a whole write is
// enough.
int copy_program(const char* from, int folder_fd, const char* name) {
  int in = open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat info;
  int out = fstat(in, &info) == 0
                ? openat(folder_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700)
                : -1;
  int error = out < 0 ? errno : 0;
  if (!error && !copy_all(in, out)) error = errno;
  if (!error && fchmod(out, info.st_mode & 0777) != 0) error = errno;
  if (out >= 0 && close(out) != 0 && !error) error = errno;
  close(in);
  return error;
}

// Writes `text` as the new file `name` in the folder `folder_fd`, readable
// by its owner alone. Returns 0, or the errno of what failed. Private and
// removed after the run, like the program's copy: not synced.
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

std::string octal_mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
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

// Makes the private folder in the checked root `root_fd` and opens it,
// storing each part in *staged as it comes. False with *refusal.
bool make_private_folder(const StagingRoot& root, int root_fd, StagedProgram* staged, RootRefusal* refusal) {
  std::string folder_template = descriptor_path(root_fd) + "/" + FOLDER_TEMPLATE;
  std::string why;
  if (!mkdtemp(folder_template.data())) {
    *refusal = {root.folder, std::string("cannot make a folder in it (") + system_error_text(errno) + ")",
                "another folder of your own"};
    return false;
  }
  std::string name = folder_template.substr(folder_template.size() - (sizeof FOLDER_TEMPLATE - 1));
  store_text(staged->folder_name, name);
  int folder_fd = open_private_folder(root_fd, staged->folder_name, &why);
  if (folder_fd < 0) {
    *refusal = {root.folder, "the folder made in it, " + name + ", is " + why, OWN_FOLDER};
    return false;
  }
  store_descriptor(&staged->folder_fd, folder_fd);
  store_text(staged->folder, root.folder + "/" + name);
  return true;
}

// Puts the program and the link to the rule file into the private folder.
bool fill_private_folder(const StagingRoot& root, const char* real, const char* rule_name, const std::string& target,
                         const std::string* rule_text, StagedProgram* staged, std::string* err) {
  const char* folder = staged->folder;
  int folder_fd = staged->folder_fd;
  store_text(staged->program_name, last_part(real));
  if (linkat(AT_FDCWD, real, folder_fd, staged->program_name, 0) != 0) {
    staged->copied = true;
    if (int error = copy_program(real, folder_fd, staged->program_name)) {
      *err = std::string("cannot copy ") + real + " into " + folder + " (" + system_error_text(error) +
             "); make room there or " + set_advice(root, "another folder");
      return false;
    }
  }
  store_text(staged->rule_name, rule_name);
  if (rule_text) {
    if (int error = write_rule_copy(folder_fd, staged->rule_name, *rule_text)) {
      *err = std::string("cannot write the rules carried over into ") + folder + " (" + system_error_text(error) +
             "); make room there or " + set_advice(root, "another folder");
      return false;
    }
  } else if (symlinkat(target.c_str(), folder_fd, staged->rule_name) != 0) {
    *err = std::string("cannot link the rule file into ") + folder + " (" + system_error_text(errno) + ")";
    return false;
  }
  store_text(staged->program, descriptor_path(folder_fd) + "/" + staged->program_name);
  return true;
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

int open_private_folder(int root_fd, const char* name, std::string* why) {
  int fd = openat(root_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    *why = errno != ENOTDIR && errno != ELOOP ? system_error_text(errno)
           : fstatat(root_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode) ? "a symbolic link"
                                                                                              : "not a folder";
  } else if (info.st_uid != geteuid()) {
    *why = "not yours (owned by user " + std::to_string(info.st_uid) + ")";
  } else if (info.st_mode & 077) {
    *why = "open to others (mode " + octal_mode(info.st_mode) + ")";
  } else if ((info.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0) {
    // A umask that took our own rights away: given back.
    *why = std::string("not to be made usable (") + system_error_text(errno) + ")";
  } else {
    return above_standard_descriptors(fd);
  }
  if (fd >= 0) close(fd);
  return -1;
}

int staged_folder_descriptor(const char* path) {
  constexpr std::size_t prefix = sizeof DESCRIPTOR_PATH_PREFIX - 1;
  if (std::strncmp(path, DESCRIPTOR_PATH_PREFIX, prefix) != 0) return -1;
  int fd = 0;
  const char* p = path + prefix;
  for (; *p >= '0' && *p <= '9' && fd < 1 << 24; ++p) fd = fd * 10 + (*p - '0');
  return p > path + prefix && *p == '/' ? fd : -1;
}

std::string shown_program_path(const char* path) {
  int folder = staged_folder_descriptor(path);
  char shown[PATH_MAX];
  ssize_t n = folder >= 0 ? readlink(descriptor_path(folder).c_str(), shown, sizeof shown) : -1;
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof shown) return path;
  return std::string(shown, static_cast<std::size_t>(n)) + std::strchr(path + sizeof DESCRIPTOR_PATH_PREFIX - 1, '/');
}

bool stage_program(const std::string& program, const std::string& rule_file, const std::vector<StagingRoot>& roots,
                   StagedProgram* staged, std::vector<std::string>* notes, std::string* err,
                   const std::string* rule_text) {
  unstage_program(staged);
  auto fail = [&](const std::string& message) {
    unstage_program(staged);
    *err = message;
    return false;
  };

  char real[PATH_MAX];
  struct stat info;
  if (!realpath(program.c_str(), real)) return fail(program + ": no such program; give --program PATH");
  if (stat(real, &info) != 0 || !S_ISREG(info.st_mode)) return fail(program + ": not a program; give --program PATH");
  std::string target;
  if (!absolute_path(rule_file, &target, err)) return false;
  const std::string program_name = last_part(real);
  char rule_name[PATH_MAX];
  if (!rule_file_name(program_name.c_str(), rule_name, sizeof rule_name) || std::strlen(rule_name) > NAME_MAX)
    return fail(program + ": too long a name to stage beside a rule file; give --program a shorter one");

  std::vector<RootRefusal> refusals;
  for (const StagingRoot& root : roots) {
    RootRefusal refusal;
    // vizuzi finds its rule file by the folder's path: it must fit.
    char rule_path[PATH_MAX];
    if (!rule_file_name((root.folder + "/" + FOLDER_TEMPLATE + "/" + program_name).c_str(), rule_path,
                        sizeof rule_path)) {
      refusals.push_back({root.folder, "too long a path to run a program from", "a shorter one"});
      continue;
    }
    int root_fd = open_root(root, &refusal);
    if (root_fd >= 0) store_descriptor(&staged->root_fd, root_fd);
    if (root_fd < 0 || !make_private_folder(root, root_fd, staged, &refusal)) {
      unstage_program(staged);
      refusals.push_back(refusal);
      continue;
    }
    if (!fill_private_folder(root, real, rule_name, target, rule_text, staged, err)) return fail(*err);
    for (const RootRefusal& passed : refusals)
      notes->push_back(passed.folder + ": " + passed.why + "; staging in " + root.folder + " instead");
    return true;
  }
  return fail(no_root_left(program_name, refusals));
}

bool stage_program(const std::string& program, const std::string& rule_file, StagedProgram* staged,
                   std::vector<std::string>* notes, std::string* err, const std::string* rule_text) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* tmpdir = std::getenv("TMPDIR");
  return stage_program(program, rule_file, staging_roots(runtime ? runtime : "", tmpdir ? tmpdir : ""), staged,
                       notes, err, rule_text);
}

void unstage_program(StagedProgram* staged) {
  unstage_program_now(*staged);
  for (char* slot : {staged->program, staged->rule_name, staged->program_name, staged->folder_name, staged->folder})
    clear_text(slot);
  for (int* fd : {&staged->folder_fd, &staged->root_fd}) {
    int was = *fd;
    store_descriptor(fd, -1);
    if (was >= 0) close(was);
  }
  staged->copied = false;
}

void unstage_program_now(const StagedProgram& staged) {
  int saved_errno = errno;
  if (staged.folder_fd >= 0) {
    if (staged.rule_name[0]) unlinkat(staged.folder_fd, staged.rule_name, 0);
    if (staged.program_name[0]) unlinkat(staged.folder_fd, staged.program_name, 0);
  }
  if (staged.root_fd >= 0 && staged.folder_name[0]) unlinkat(staged.root_fd, staged.folder_name, AT_REMOVEDIR);
  errno = saved_errno;
}
