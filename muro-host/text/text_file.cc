#include "muro-host/text/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "muro-host/run/signal_guard.h"

namespace {

// The most of a file name kept in its temporary file's name, so that
// "." NAME ".XXXXXX" stays within the 255 bytes a folder entry may have.
constexpr std::size_t TEMPORARY_BASE_MAX = 200;

std::string describe(const char* path, const char* what) {
  return std::string(path) + ": " + what;
}

// Reads to the end, or until more than `most` bytes came (*too_big);
// `expected` (the file's size, when known) saves regrowing.
bool read_all(int fd, std::size_t expected, std::size_t most, std::string* bytes, bool* too_big) {
  *too_big = false;
  bytes->resize(std::min(expected, most) + 65536);
  std::size_t used = 0;
  for (;;) {
    if (used > most) {
      *too_big = true;
      bytes->resize(used);
      return false;
    }
    if (used == bytes->size()) bytes->resize(std::min(bytes->size() * 2, most + 1));
    ssize_t n = read(fd, bytes->data() + used, bytes->size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes->resize(used);
      return false;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  bytes->resize(used);
  return true;
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Makes a new, empty file beside `target`, named ".NAME.XXXXXX" with NAME
// cut short where a long name would make the name too long for the folder,
// and gives it `original`'s owner and group. Returns its descriptor, with
// *name set and the signal guard told to remove it; or -1 with *err set and
// nothing left behind.
int make_temporary(const std::string& target, const struct stat& original, std::string* name,
                   std::string* err) {
  std::size_t slash = target.rfind('/');
  std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  *name = target.substr(0, base) + "." +
          target.substr(base, std::min<std::size_t>(target.size() - base, TEMPORARY_BASE_MAX)) +
          ".XXXXXX";
  int fd = mkostemp(name->data(), O_CLOEXEC);
  if (fd < 0) {
    *err = "cannot create a temporary file beside it: " + std::string(std::strerror(errno));
    return -1;
  }
  guard_set_temporary(name->c_str());
  // The new file is the user's, of the user's or the folder's group; only
  // root may give it away, and anyone a group they are in.
  if (fchown(fd, original.st_uid, original.st_gid) != 0) {
    *err = "cannot give a new file its owner and group (" + std::string(std::strerror(errno)) +
           "); convert a copy";
    close(fd);
    unlink(name->c_str());
    guard_set_temporary(nullptr);
    return -1;
  }
  return fd;
}

// Writes `bytes` to a new file beside `target` and renames it over `target`.
// The new file gets the mode, owner and group of `original`. On failure
// nothing is left behind.
bool replace_atomically(const std::string& target, const std::string& bytes,
                        const struct stat& original, std::string* err) {
  std::string name;
  int fd = make_temporary(target, original, &name, err);
  if (fd < 0) return false;
  const char* step = nullptr;
  if (!write_all(fd, bytes.data(), bytes.size())) step = "cannot write the temporary file";
  else if (fchmod(fd, original.st_mode & 07777) != 0)
    step = "cannot give the temporary file the file's mode";
  else if (fsync(fd) != 0) step = "cannot flush the temporary file to disk";
  int saved_errno = errno;
  if (close(fd) != 0 && !step) {
    step = "cannot close the temporary file";
    saved_errno = errno;
  }
  if (!step && rename(name.c_str(), target.c_str()) != 0) {
    step = "cannot rename the temporary file over it";
    saved_errno = errno;
  }
  if (step) {
    unlink(name.c_str());
    guard_set_temporary(nullptr);
    *err = std::string(step) + ": " + std::strerror(saved_errno);
    return false;
  }
  guard_set_temporary(nullptr);
  return true;
}

// The file that `path` names, a symbolic link followed, and its status.
bool find_target(const char* path, std::string* target, struct stat* info, std::string* err) {
  *target = path;
  if (lstat(path, info) == 0 && S_ISLNK(info->st_mode)) {
    char* resolved = realpath(path, nullptr);
    if (!resolved) {
      *err = describe(path, std::strerror(errno));
      return false;
    }
    *target = resolved;
    std::free(resolved);
  }
  if (stat(target->c_str(), info) != 0) {
    *err = describe(path, std::strerror(errno));
    return false;
  }
  return true;
}

bool same_stamp(const FileStamp& stamp, const struct stat& info) {
  return stamp.device == info.st_dev && stamp.inode == info.st_ino && stamp.size == info.st_size &&
         stamp.modified.tv_sec == info.st_mtim.tv_sec && stamp.modified.tv_nsec == info.st_mtim.tv_nsec;
}

}  // namespace

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_text_source(const char* path, std::size_t most, std::string* bytes, FileStamp* stamp,
                      std::string* err) {
  bool from_stdin = std::strcmp(path, "-") == 0;
  const char* name = from_stdin ? "standard input" : path;
  // Not blocking, so that a pipe given as the file is refused rather than
  // waited on; a regular file reads the same either way.
  int fd = from_stdin ? STDIN_FILENO : open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *err = describe(name, std::strerror(errno));
    if (errno == ENOENT) *err += " (check the name, or give - to read standard input)";
    return false;
  }
  struct stat info;
  bool ok = false;
  *stamp = FileStamp{};
  if (fstat(fd, &info) != 0) {
    *err = describe(name, std::strerror(errno));
  } else if (S_ISDIR(info.st_mode)) {
    *err = describe(name, "is a directory; give a text file");
  } else if (!from_stdin && !S_ISREG(info.st_mode)) {
    *err = describe(name, "is not a regular file, and saving would replace it with one; give a text "
                          "file, or - to convert standard input");
  } else {
    // A regular file's size tells before reading; anything else is read
    // until it passes the limit.
    bool regular = S_ISREG(info.st_mode);
    bool too_big = regular && static_cast<std::size_t>(info.st_size) > most;
    if (!too_big && read_all(fd, regular ? info.st_size : 0, most, bytes, &too_big))
      ok = true;
    else if (too_big)
      *err = describe(name, ("is larger than the " + std::to_string(most) +
                             " bytes that the editor can hold; give a smaller text").c_str());
    else
      *err = describe(name, std::strerror(errno));
  }
  if (ok && !from_stdin)
    *stamp = FileStamp{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
  if (!from_stdin) close(fd);
  return ok;
}

bool check_saveable(const char* path, std::string* err) {
  std::string target;
  struct stat info;
  if (!find_target(path, &target, &info, err)) return false;
  std::string folder = folder_of(target);
  bool root = geteuid() == 0;
  if (!S_ISREG(info.st_mode))
    *err = describe(path, "is not a regular file; give a text file");
  else if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    *err = describe(path, ("you may not write it (" + std::string(std::strerror(errno)) +
                           "); make it writable, or convert a copy").c_str());
  else if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    *err = describe(path, ("its folder " + folder + " is not writable (" + std::strerror(errno) +
                           "), and saving makes the new file there; convert a copy elsewhere").c_str());
  else if (!root && info.st_uid != geteuid())
    *err = describe(path, "belongs to another user, and saving would make it yours; convert a copy");
  else {
    // Whether a new file there can take the file's group (a group the user
    // is in, or the one the folder gives): make one and see.
    std::string probe, why;
    int fd = make_temporary(target, info, &probe, &why);
    if (fd < 0) {
      *err = describe(path, why.c_str());
      return false;
    }
    close(fd);
    unlink(probe.c_str());
    guard_set_temporary(nullptr);
    return true;
  }
  return false;
}

bool save_text_file(const char* path, const std::string& bytes, bool backup,
                    const std::string& original, const FileStamp& stamp, std::string* err) {
  std::string target;
  struct stat info;
  if (!find_target(path, &target, &info, err)) return false;
  if (stamp.known && !same_stamp(stamp, info)) {
    *err = describe(path, "was changed by something else while muro-host ran; not saved over, run "
                          "again on the new text");
    return false;
  }
  std::string why;
  if (backup && !replace_atomically(target + "~", original, info, &why)) {
    *err = describe((target + "~").c_str(), why.c_str());
    return false;
  }
  if (!replace_atomically(target, bytes, info, &why)) {
    *err = describe(path, why.c_str());
    return false;
  }
  // The rename is only durable once the folder itself is on disk.
  int folder = open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}
