#include "muro-host/text/save_check.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "muro-host/base/path_parts.h"
#include "muro-host/base/say.h"
#include "muro-host/base/user_locale.h"
#include "muro-host/text/atomic_replace.h"
#include "muro-host/text/file_attributes.h"

namespace {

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
  std::size_t length = last_part(backup).size();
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
    why = std::string(system_error_text(errno)) + "; run without --backup";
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
  *err = about_file(backup.c_str(), why.c_str());
  return false;
}

}  // namespace

bool check_saveable(const char* path, bool backup, std::string* err) {
  std::string target;
  struct stat info;
  if (!find_target(path, &target, &info, err)) return false;
  std::string folder = folder_of(target);
  struct statx entry, folder_info;
  if (!look_at_entry(target, &entry) ||
      statx(AT_FDCWD, folder.c_str(), 0, STATX_TYPE | STATX_MODE | STATX_UID, &folder_info) != 0) {
    *err = about_file(path, system_error_text(errno));
    return false;
  }
  bool root = geteuid() == 0;
  std::vector<Attribute> attributes;
  std::string why;
  if (!S_ISREG(info.st_mode))
    *err = about_file(path, "is not a regular file; give a text file");
  else if (is_mounted_on(entry, folder_info))
    *err = about_file(path, "has a file mounted on it (a bind mount), and the system refuses to replace it; "
                          "convert the file it comes from, or a copy");
  else if (is_locked(entry))
    *err = about_file(path, "is marked append-only or immutable (lsattr shows it), and saving replaces it; "
                          "convert a copy");
  else if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    *err = about_file(path, ("you may not write it (" + std::string(system_error_text(errno)) +
                           "); make it writable, or convert a copy").c_str());
  else if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    *err = about_file(path, ("its folder " + folder + " is not writable (" + system_error_text(errno) +
                           "), and saving makes the new file there; convert a copy elsewhere").c_str());
  else if (is_locked(folder_info))
    *err = about_file(path, ("its folder " + folder + " is marked append-only or immutable (lsattr shows "
                           "it), and saving renames a new file over it there; convert a copy elsewhere").c_str());
  else if (!root && info.st_uid != geteuid())
    *err = about_file(path, "belongs to another user, and saving would make it yours; convert a copy");
  else if (backup && !check_backup_name(target + "~", folder, folder_info, err))
    return false;
  else if (!read_attributes(target, &attributes, &why))
    *err = about_file(path, why.c_str());
  else {
    // Whether a new file there can take the file's group (a group the user
    // is in, or the one the folder gives) and its attributes: make one and see.
    std::string probe;
    int fd = make_new_file(target, info, attributes, "", &probe, &why);
    if (fd < 0) {
      *err = about_file(path, why.c_str());
      return false;
    }
    discard_temporary(fd, probe);
    return true;
  }
  return false;
}
