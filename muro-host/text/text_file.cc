#include "muro-host/text/text_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "muro-host/run/signal_guard.h"
#include "muro-host/text/file_attributes.h"

namespace {

// The most of a file name kept in its temporary file's name, so that
// "." NAME ".XXXXXX" stays within the 255 bytes a folder entry may have.
constexpr std::size_t TEMPORARY_BASE_MAX = 200;

std::string describe(const char* path, const char* what) {
  return std::string(path) + ": " + what;
}

// Sizes the buffer being read into. When it is owed to standard output
// (`owed`), the signal guard is told where its first `used` bytes now lie,
// with the signals held off while the buffer may move.
void resize_buffer(std::string* bytes, std::size_t size, std::size_t used, bool owed) {
  if (!owed) {
    bytes->resize(size);
    return;
  }
  SignalsHeld held;
  bytes->resize(size);
  guard_set_fallback_output(bytes->data(), used);
}

// Reads to the end, or until more than `most` bytes came (*too_big);
// `expected` (the file's size, when known) saves regrowing. With `owed`,
// the bytes read so far are at every moment what the signal guard writes
// out, so a filter ended while its input still comes gives that much back.
bool read_all(int fd, std::size_t expected, std::size_t most, bool owed, std::string* bytes,
              bool* too_big) {
  *too_big = false;
  // A file of known size needs one byte more, where the end shows; the
  // pages of a larger guess would be touched (zeroed) for nothing.
  resize_buffer(bytes, expected ? std::min(expected, most) + 1 : 65536, 0, owed);
  std::size_t used = 0;
  for (;;) {
    if (used > most) {
      *too_big = true;
      resize_buffer(bytes, used, used, owed);
      return false;
    }
    if (used == bytes->size()) resize_buffer(bytes, std::min(bytes->size() * 2, most + 1), used, owed);
    ssize_t n = read(fd, bytes->data() + used, bytes->size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int read_errno = errno;
      resize_buffer(bytes, used, used, owed);
      errno = read_errno;
      return false;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (owed) guard_grow_fallback_output(used);
  }
  resize_buffer(bytes, used, used, owed);
  return true;
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Why the write of `size` bytes to a new file failed, from errno. Past the
// file-size limit (SIGXFSZ is ignored, so the write fails with EFBIG), the
// limit is named, as raising it is what to do.
std::string write_failure(std::size_t size) {
  int error = errno;
  std::string why = std::strerror(error);
  rlimit limit;
  if (error == EFBIG && getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    why += " (its " + std::to_string(size) + " bytes are past the file-size limit of " +
           std::to_string(limit.rlim_cur) + " bytes; raise it with ulimit -f)";
  return why;
}

// Closes (unless -1) and removes a temporary file that is not wanted.
void discard_temporary(int fd, const std::string& name) {
  if (fd >= 0) close(fd);
  unlink(name.c_str());
  guard_set_temporary(nullptr);
}

// Makes a new file beside `target`, named ".NAME.XXXXXX" with NAME cut
// short where a long name would make the name too long for the folder,
// holding `bytes`, with `original`'s owner and group, `attributes` and
// mode, in that order: a change of owner or a write would clear file
// capabilities given before them, and setting an ACL rewrites the mode's
// permission bits, so the mode goes last (it sets the ACL's mask to the
// file's group bits, which is what the mask was). Returns its descriptor, with *name set and the signal
// guard told to remove it; or -1 with *err set and nothing left behind.
int make_new_file(const std::string& target, const struct stat& original,
                  const std::vector<Attribute>& attributes, const std::string& bytes,
                  std::string* name, std::string* err) {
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
  } else if (!write_all(fd, bytes.data(), bytes.size())) {
    *err = "cannot write the temporary file: " + write_failure(bytes.size());
  } else if (give_attributes(fd, attributes, err)) {
    if (fchmod(fd, original.st_mode & 07777) == 0) return fd;
    *err = "cannot give the temporary file the file's mode: " + std::string(std::strerror(errno));
  }
  discard_temporary(fd, *name);
  return -1;
}

// Writes `bytes` to a new file beside `target` and renames it over `target`.
// The new file gets the mode, owner, group and `attributes` of `original`.
// On failure nothing is left behind.
bool replace_atomically(const std::string& target, const std::string& bytes,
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

// What the system says of a folder entry that a save renames a file over
// (the entry itself, a symbolic link not followed). False with errno set.
bool look_at_entry(const std::string& path, struct statx* entry) {
  return statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE | STATX_UID, entry) == 0;
}

// Whether something is mounted on the entry (a bind-mounted file), which
// the system never lets a rename replace. Without the kernel's word on
// it, an entry on another device than its folder is one.
bool is_mounted_on(const struct statx& entry, const struct statx& folder) {
  if (entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
    return (entry.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return entry.stx_dev_major != folder.stx_dev_major || entry.stx_dev_minor != folder.stx_dev_minor;
}

// Marked append-only or immutable (chattr): neither may be renamed over,
// nor may an append-only folder lose an entry to a rename.
bool is_locked(const struct statx& entry) {
  return (entry.stx_attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0;
}

// Whether the backup `backup`, made in `folder`, can be renamed into
// place: its name fits the file system, and what already has that name is
// a file that a rename may replace. *err says why not.
bool check_backup_name(const std::string& backup, const std::string& folder,
                       const struct statx& folder_info, std::string* err) {
  std::size_t slash = backup.rfind('/');
  std::size_t length = backup.size() - (slash == std::string::npos ? 0 : slash + 1);
  long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
  std::string why;
  struct statx entry;
  if (name_max > 0 && length > static_cast<std::size_t>(name_max))
    why = "its name would be " + std::to_string(length) + " bytes, past the " + std::to_string(name_max) +
          " that a name may have there; run without --backup, or give the file a shorter name";
  else if (backup.size() >= PATH_MAX)
    why = "its path would be longer than the system takes; run without --backup, or give a shorter path";
  else if (!look_at_entry(backup, &entry)) {
    if (errno == ENOENT) return true;
    why = std::string(std::strerror(errno)) + "; run without --backup";
  } else if (S_ISDIR(entry.stx_mode))
    why = "is a folder, and --backup would replace it; move it away, or run without --backup";
  else if (is_mounted_on(entry, folder_info))
    why = "has a file mounted on it, and the system refuses to replace it; run without --backup";
  else if (is_locked(entry))
    why = "is marked append-only or immutable (lsattr shows it), and --backup would replace it; "
          "run without --backup";
  else if ((folder_info.stx_mode & S_ISVTX) && geteuid() != 0 && entry.stx_uid != geteuid() &&
           folder_info.stx_uid != geteuid())
    why = "belongs to another user in a folder where only a file's owner may replace it, and "
          "--backup would replace it; run without --backup";
  else
    return true;
  *err = describe(backup.c_str(), why.c_str());
  return false;
}

}  // namespace

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing would be tried for ever.
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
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
    if (!too_big && read_all(fd, regular ? info.st_size : 0, most, from_stdin, bytes, &too_big))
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

bool check_saveable(const char* path, bool backup, std::string* err) {
  std::string target;
  struct stat info;
  if (!find_target(path, &target, &info, err)) return false;
  std::string folder = folder_of(target);
  struct statx entry, folder_info;
  if (!look_at_entry(target, &entry) ||
      statx(AT_FDCWD, folder.c_str(), 0, STATX_TYPE | STATX_MODE | STATX_UID, &folder_info) != 0) {
    *err = describe(path, std::strerror(errno));
    return false;
  }
  bool root = geteuid() == 0;
  std::vector<Attribute> attributes;
  std::string why;
  if (!S_ISREG(info.st_mode))
    *err = describe(path, "is not a regular file; give a text file");
  else if (is_mounted_on(entry, folder_info))
    *err = describe(path, "has a file mounted on it (a bind mount), and the system refuses to replace it; "
                          "convert the file it comes from, or a copy");
  else if (is_locked(entry))
    *err = describe(path, "is marked append-only or immutable (lsattr shows it), and saving replaces it; "
                          "convert a copy");
  else if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    *err = describe(path, ("you may not write it (" + std::string(std::strerror(errno)) +
                           "); make it writable, or convert a copy").c_str());
  else if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    *err = describe(path, ("its folder " + folder + " is not writable (" + std::strerror(errno) +
                           "), and saving makes the new file there; convert a copy elsewhere").c_str());
  else if (is_locked(folder_info))
    *err = describe(path, ("its folder " + folder + " is marked append-only or immutable (lsattr shows "
                           "it), and saving renames a new file over it there; convert a copy elsewhere").c_str());
  else if (!root && info.st_uid != geteuid())
    *err = describe(path, "belongs to another user, and saving would make it yours; convert a copy");
  else if (backup && !check_backup_name(target + "~", folder, folder_info, err))
    return false;
  else if (!read_attributes(target, &attributes, &why))
    *err = describe(path, why.c_str());
  else {
    // Whether a new file there can take the file's group (a group the user
    // is in, or the one the folder gives) and its attributes: make one and see.
    std::string probe;
    int fd = make_new_file(target, info, attributes, "", &probe, &why);
    if (fd < 0) {
      *err = describe(path, why.c_str());
      return false;
    }
    discard_temporary(fd, probe);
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
  std::vector<Attribute> attributes;
  std::string why;
  if (!read_attributes(target, &attributes, &why)) {
    *err = describe(path, why.c_str());
    return false;
  }
  if (backup && !replace_atomically(target + "~", original, info, attributes, &why)) {
    *err = describe((target + "~").c_str(), why.c_str());
    return false;
  }
  if (!replace_atomically(target, bytes, info, attributes, &why)) {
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
