#include "muro-host/text/atomic_replace.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "muro-host/base/io.h"
#include "muro-host/base/path_parts.h"
#include "muro-host/base/say.h"
#include "muro-host/base/signal_guard.h"
#include "muro-host/base/user_locale.h"
#include "muro-host/text/file_attributes.h"

namespace {

// The most of a file name kept in its temporary file's name, so that
// "." NAME ".XXXXXX" stays within the 255 bytes a folder entry may have.
constexpr std::size_t TEMPORARY_BASE_MAX = 200;

// Why the write of `size` bytes to a new file failed, from errno. Past the
// file-size limit (SIGXFSZ is ignored, so the write fails with EFBIG), the
// limit is named, as raising it is what to do.
std::string write_failure(std::size_t size) {
  int error = errno;
  std::string why = system_error_text(error);
  rlimit limit;
  if (error == EFBIG && getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    why += " (its " + std::to_string(size) + " bytes are past the file-size limit of " +
           std::to_string(limit.rlim_cur) + " bytes; raise it with ulimit -f)";
  return why;
}

}  // namespace

void discard_temporary(int fd, const std::string& name) {
  if (fd >= 0) close(fd);
  unlink(name.c_str());
  guard_set_temporary(nullptr);
}

// A change of owner or a write would clear file capabilities given before
// them, and setting an ACL rewrites the mode's permission bits, so the mode
// goes last (it sets the ACL's mask to the file's group bits, which is what
// the mask was).
int make_new_file(const std::string& target, const struct stat& original,
                  const std::vector<Attribute>& attributes, std::string_view bytes,
                  std::string* name, std::string* err) {
  std::string base = last_part(target);
  *name = target.substr(0, target.size() - base.size()) + "." + base.substr(0, TEMPORARY_BASE_MAX) + ".XXXXXX";
  int fd = mkostemp(name->data(), O_CLOEXEC);
  if (fd < 0) {
    *err = "cannot create a temporary file beside it: " + std::string(system_error_text(errno));
    return -1;
  }
  guard_set_temporary(name->c_str());
  // The new file is the user's, of the user's or the folder's group; only
  // root may give it away, and anyone a group they are in.
  if (fchown(fd, original.st_uid, original.st_gid) != 0) {
    *err = "cannot give a new file its owner and group (" + std::string(system_error_text(errno)) +
           "); convert a copy";
  } else if (!write_all(fd, bytes.data(), bytes.size())) {
    *err = "cannot write the temporary file: " + write_failure(bytes.size());
  } else if (give_attributes(fd, attributes, err)) {
    if (fchmod(fd, original.st_mode & 07777) == 0) return fd;
    *err = "cannot give the temporary file the file's mode: " + std::string(system_error_text(errno));
  }
  discard_temporary(fd, *name);
  return -1;
}

namespace {

// Writes `bytes` to a new file beside `target` and renames it over `target`.
// The new file gets the mode, owner, group and `attributes` of `original`.
// On failure nothing is left behind.
bool replace_atomically(const std::string& target, std::string_view bytes,
                        const struct stat& original, const std::vector<Attribute>& attributes,
                        std::string* err) {
  std::string name;
  int fd = make_new_file(target, original, attributes, bytes, &name, err);
  if (fd < 0) return false;
  const char* step = nullptr;
  if (fsync(fd) != 0) step = "cannot flush the temporary file to disk";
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
    discard_temporary(-1, name);
    *err = std::string(step) + ": " + system_error_text(saved_errno);
    return false;
  }
  guard_set_temporary(nullptr);
  return true;
}

}  // namespace

bool find_target(const char* path, std::string* target, struct stat* info, std::string* err) {
  *target = path;
  if (lstat(path, info) == 0 && S_ISLNK(info->st_mode)) {
    char* resolved = realpath(path, nullptr);
    if (!resolved) {
      *err = about_file(path, system_error_text(errno));
      return false;
    }
    *target = resolved;
    std::free(resolved);
  }
  if (stat(target->c_str(), info) != 0) {
    *err = about_file(path, system_error_text(errno));
    return false;
  }
  return true;
}

namespace {

bool same_stamp(const FileStamp& stamp, const struct stat& info) {
  return stamp.device == info.st_dev && stamp.inode == info.st_ino && stamp.size == info.st_size &&
         stamp.modified.tv_sec == info.st_mtim.tv_sec && stamp.modified.tv_nsec == info.st_mtim.tv_nsec;
}

}  // namespace

bool save_text_file(const char* path, std::string_view bytes, bool backup,
                    std::string_view original, const FileStamp& stamp, std::string* err) {
  std::string target;
  struct stat info;
  if (!find_target(path, &target, &info, err)) return false;
  if (stamp.known && !same_stamp(stamp, info)) {
    *err = about_file(path, "was changed by something else while muro-host ran; not saved over, run "
                          "again on the new text");
    return false;
  }
  std::vector<Attribute> attributes;
  std::string why;
  if (!read_attributes(target, &attributes, &why)) {
    *err = about_file(path, why.c_str());
    return false;
  }
  if (backup && !replace_atomically(target + "~", original, info, attributes, &why)) {
    *err = about_file((target + "~").c_str(), why.c_str());
    return false;
  }
  if (!replace_atomically(target, bytes, info, attributes, &why)) {
    *err = about_file(path, why.c_str());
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
