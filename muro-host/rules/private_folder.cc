/*
 * Opens a folder by name and judges the open descriptor, not the name, so the owner and mode
 * checked are those of the very folder handed back.
 */
#include "muro-host/rules/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "muro-host/base/user_locale.h"

int open_private_folder(int parent_fd, const char* name, std::string* why) {
  int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  // A symbolic link can fail here with ENOTDIR just as a plain file does, so the name is looked up
  // again to tell the two apart.
  if (fd < 0 || fstat(fd, &info) != 0) {
    *why = errno != ENOTDIR && errno != ELOOP ? system_error_text(errno)
           : fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode) ? "a symbolic link"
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

int above_standard_descriptors(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  // Takes the lowest free number from 3 up. The old descriptor is closed next, so the caller must
  // go on with the returned one.
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

std::string octal_mode(mode_t mode) {
  char text[8];
  // The mask drops the file type bits: 040755 gives "0755".
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}
