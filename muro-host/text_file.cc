#include "muro-host/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "muro-host/signal_guard.h"

namespace {

std::string describe(const char* path, const char* what) {
  return std::string(path) + ": " + what;
}

// Reads to the end; `expected` (the file's size, when known) saves regrowing.
bool read_all(int fd, std::size_t expected, std::string* bytes) {
  bytes->resize(expected + 65536);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes->size()) bytes->resize(bytes->size() * 2);
    ssize_t n = read(fd, bytes->data() + used, bytes->size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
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

// Writes `bytes` to a new file beside `target` and renames it over `target`.
// The new file gets the mode of `original`, and its owner where muro-host may
// give it. On failure nothing is left behind.
bool replace_atomically(const std::string& target, const std::string& bytes,
                        const struct stat& original, std::string* err) {
  std::string name = target;
  std::size_t slash = name.rfind('/');
  name.insert(slash == std::string::npos ? 0 : slash + 1, ".");
  name += ".XXXXXX";
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    *err = "cannot create a temporary file beside it: " + std::string(std::strerror(errno));
    return false;
  }
  guard_set_temporary(name.c_str());
  const char* step = nullptr;
  // Only root can give a file away; anyone else keeps at most the group, and
  // a refusal is no reason to fail the save.
  if (fchown(fd, original.st_uid, original.st_gid) != 0) errno = 0;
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

bool read_text_source(const char* path, std::string* bytes, std::string* err) {
  bool from_stdin = std::strcmp(path, "-") == 0;
  const char* name = from_stdin ? "standard input" : path;
  int fd = from_stdin ? STDIN_FILENO : open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = describe(name, std::strerror(errno));
    if (errno == ENOENT) *err += " (check the name, or give - to read standard input)";
    return false;
  }
  struct stat info;
  bool ok = false;
  if (fstat(fd, &info) != 0) *err = describe(name, std::strerror(errno));
  else if (S_ISDIR(info.st_mode)) *err = describe(name, "is a directory; give a text file");
  else if (!read_all(fd, S_ISREG(info.st_mode) ? info.st_size : 0, bytes)) *err = describe(name, std::strerror(errno));
  else ok = true;
  if (!from_stdin) close(fd);
  return ok;
}

bool save_text_file(const char* path, const std::string& bytes, bool backup,
                    const std::string& original, std::string* err) {
  // Replace the file a symbolic link names, not the link.
  std::string target = path;
  struct stat info;
  if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
    char* resolved = realpath(path, nullptr);
    if (!resolved) {
      *err = describe(path, std::strerror(errno));
      return false;
    }
    target = resolved;
    std::free(resolved);
  }
  if (stat(target.c_str(), &info) != 0) {
    *err = describe(path, std::strerror(errno));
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
