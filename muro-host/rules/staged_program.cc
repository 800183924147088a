#include "muro-host/rules/staged_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "muro-host/text/text_file.h"
#include "rules/rule_path.h"

namespace {

// Puts `path` into `slot` so that a signal handler finds either an empty
// slot or the whole path: the first byte, which makes the slot non-empty,
// is written last.
bool store_path(char* slot, const std::string& path) {
  if (path.empty() || path.size() >= PATH_MAX) return false;
  std::memcpy(slot + 1, path.c_str() + 1, path.size());  // the zero byte too
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot[0] = path[0];
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return true;
}

void clear_path(char* slot) {
  slot[0] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Copies the file at `from` to the new file `to` with the same permission
// bits (set-user-ID and the like are not the copy's to have). Returns 0, or
// the errno of what failed. The copy is private and removed after the run,
// so it is not synced: a whole write is enough.
int copy_program(const char* from, const char* to) {
  int in = open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat info;
  int out = fstat(in, &info) == 0 ? open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700) : -1;
  int error = out < 0 ? errno : 0;
  char buffer[1 << 16];
  while (!error) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && !write_all(out, buffer, static_cast<std::size_t>(n)))) error = errno;
    if (n == 0) break;
  }
  if (!error && fchmod(out, info.st_mode & 0777) != 0) error = errno;
  if (out >= 0 && close(out) != 0 && !error) error = errno;
  close(in);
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
    *err = std::string("cannot tell the current folder (") + std::strerror(errno) +
           "); give the rule file's full path";
    return false;
  }
  *absolute = std::string(cwd) + "/" + path;
  return true;
}

bool usable_root(const std::string& folder) {
  struct stat info;
  struct statvfs mount;
  return !folder.empty() && folder[0] == '/' && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         access(folder.c_str(), W_OK | X_OK) == 0 && statvfs(folder.c_str(), &mount) == 0 &&
         !(mount.f_flag & ST_NOEXEC);
}

// "set VARIABLE to WHAT", for the variable that chose `root` (TMPDIR for
// /tmp); one that is used before TMPDIR says so.
std::string set_advice(const StagingRoot& root, const std::string& what) {
  std::string variable = root.variable ? root.variable : "TMPDIR";
  return "set " + variable + " to " + what + (variable == "TMPDIR" ? "" : " (it is used before TMPDIR)");
}

}  // namespace

StagingRoot staging_root(const std::string& xdg_runtime_dir, const std::string& tmpdir) {
  if (usable_root(xdg_runtime_dir)) return {xdg_runtime_dir, "XDG_RUNTIME_DIR"};
  if (usable_root(tmpdir)) return {tmpdir, "TMPDIR"};
  return {"/tmp", nullptr};
}

bool stage_program(const std::string& program, const std::string& rule_file, const StagingRoot& root,
                   StagedProgram* staged, std::string* err) {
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

  std::string folder = root.folder + "/vizuzi-XXXXXX";
  std::string staged_program = folder + "/" + (std::strrchr(real, '/') + 1);
  char rule_name[PATH_MAX];
  if (!rule_file_name(staged_program.c_str(), rule_name, sizeof rule_name))
    return fail(root.folder + ": folder name too long to run a program from; " + set_advice(root, "a shorter one"));
  if (!mkdtemp(folder.data()))
    return fail("cannot make a private folder in " + root.folder + " (" + std::strerror(errno) +
                "); make room there or " + set_advice(root, "another folder"));
  store_path(staged->folder, folder);

  // mkdtemp kept the length, so the names made from the template still fit.
  staged_program.replace(0, folder.size(), folder);
  rule_file_name(staged_program.c_str(), rule_name, sizeof rule_name);
  store_path(staged->program, staged_program);
  if (link(real, staged->program) != 0) {
    staged->copied = true;
    if (int error = copy_program(real, staged->program))
      return fail(std::string("cannot copy ") + real + " into " + folder + " (" + std::strerror(error) +
                  "); make room there or " + set_advice(root, "another folder"));
  }
  store_path(staged->rule_link, rule_name);
  if (symlink(target.c_str(), staged->rule_link) != 0)
    return fail("cannot link the rule file into " + folder + " (" + std::strerror(errno) + ")");
  return true;
}

bool stage_program(const std::string& program, const std::string& rule_file, StagedProgram* staged,
                   std::string* err) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* tmpdir = std::getenv("TMPDIR");
  return stage_program(program, rule_file, staging_root(runtime ? runtime : "", tmpdir ? tmpdir : ""), staged,
                       err);
}

void unstage_program(StagedProgram* staged) {
  for (char* slot : {staged->rule_link, staged->program}) {
    if (!slot[0]) continue;
    unlink(slot);
    clear_path(slot);
  }
  if (staged->folder[0]) {
    rmdir(staged->folder);
    clear_path(staged->folder);
  }
  staged->copied = false;
}

void unstage_program_now(const StagedProgram& staged) {
  int saved_errno = errno;
  if (staged.rule_link[0]) unlink(staged.rule_link);
  if (staged.program[0]) unlink(staged.program);
  if (staged.folder[0]) rmdir(staged.folder);
  errno = saved_errno;
}
