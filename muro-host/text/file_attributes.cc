/*
 * Carries a file's extended attributes over to its replacement in two steps. read_attributes lists
 * the names on a path and collects their values in a vector, which give_attributes later sets on
 * an open descriptor. Both fetch values through read_sized, which leaves errno for them to sort
 * harmless failures from those that end the work.
 */
#include "muro-host/text/file_attributes.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>

#include "muro-host/base/user_locale.h"

namespace {

// The extended attribute that holds a file's ACL.
constexpr char ACL_ATTRIBUTE[] = "system.posix_acl_access";

// Fills *out by a call that reports its size when given no buffer, again
// when what it reads grew between the two calls. False with errno set.
template <typename Call>
bool read_sized(Call call, std::string* out) {
  for (;;) {
    ssize_t size = call(nullptr, 0);
    if (size < 0) return false;
    out->resize(static_cast<std::size_t>(size));
    // An empty value must end here: a second call with size 0 would ask for the size again and
    // copy nothing.
    if (size == 0) return true;
    ssize_t got = call(out->data(), out->size());
    if (got >= 0) {
      // The value may have shrunk since it was sized: 5 bytes expected and 3 received leave a
      // string of 3.
      out->resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

}  // namespace

bool read_attributes(const std::string& path, std::vector<Attribute>* attributes, std::string* err) {
  attributes->clear();
  std::string names;
  if (!read_sized([&](char* buffer, std::size_t size) { return listxattr(path.c_str(), buffer, size); },
                  &names)) {
    if (errno == ENOTSUP) return true;
    *err = "cannot list its extended attributes: " + std::string(system_error_text(errno));
    return false;
  }
  // Each name ends in a zero byte: for "user.a" and "user.b", `at` goes 0, 7, 14, and 14 is the
  // list's size.
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    Attribute attribute{names.c_str() + at, ""};
    // ENODATA here means the attribute went away after the names were listed.
    if (read_sized([&](char* buffer, std::size_t size) {
          return getxattr(path.c_str(), attribute.name.c_str(), buffer, size);
        }, &attribute.value))
      attributes->push_back(std::move(attribute));
    else if (errno != ENODATA && errno != EACCES && errno != EPERM && errno != ENOTSUP) {
      *err = "cannot read its extended attribute " + attribute.name + ": " + system_error_text(errno);
      return false;
    }
  }
  return true;
}

bool give_attributes(int fd, const std::vector<Attribute>& attributes, std::string* err) {
  bool has_acl = false;
  std::string current;
  for (const Attribute& attribute : attributes) {
    const char* name = attribute.name.c_str();
    bool is_acl = attribute.name == ACL_ATTRIBUTE;
    has_acl = has_acl || is_acl;
    // A failed read, as when the new file lacks the attribute, falls through to the set, whose
    // result decides.
    if (read_sized([&](char* buffer, std::size_t size) { return fgetxattr(fd, name, buffer, size); },
                   &current) &&
        current == attribute.value)
      continue;
    if (fsetxattr(fd, name, attribute.value.data(), attribute.value.size(), 0) != 0) {
      *err = (is_acl ? std::string("a new file cannot take its ACL (")
                     : "a new file cannot take its extended attribute " + attribute.name + " (") +
             system_error_text(errno) + "), and saving would drop it; " +
             (is_acl ? "remove the ACL (setfacl -b) if it is not needed, or convert a copy"
                     : "remove it (setfattr -x) if it is not needed, or save as a user who may set it");
      return false;
    }
  }
  // ENODATA means there was no ACL to remove, so it counts as success.
  if (!has_acl && fremovexattr(fd, ACL_ATTRIBUTE) != 0 && errno != ENODATA && errno != ENOTSUP) {
    *err = "cannot take from a new file the ACL its folder gives (" + std::string(system_error_text(errno)) +
           "), and saving would add it; convert a copy";
    return false;
  }
  return true;
}
