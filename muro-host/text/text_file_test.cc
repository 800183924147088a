#include "muro-host/base/io.h"
#include "muro-host/text/atomic_replace.h"
#include "muro-host/text/save_check.h"
#include "muro-host/text/text_read.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/run_program.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

mode_t mode_of(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

// Reads `path` as the text to convert, with room for at most `most` bytes.
bool read_source(const std::string& path, std::string* bytes, std::string* err,
                 std::size_t most = 1 << 20) {
  FileStamp stamp;
  return read_text_source(path.c_str(), most, bytes, &stamp, err);
}

// Saves as after a run that read the file just before.
bool save(const std::string& path, const std::string& bytes, bool backup, std::string* err) {
  std::string original;
  FileStamp stamp;
  if (!read_text_source(path.c_str(), 1 << 20, &original, &stamp, err)) return false;
  return save_text_file(path.c_str(), bytes, backup, original, stamp, err);
}

TEST(TextFile, ReadsWholeFilesAndRefusesWhatIsNot) {
  TempDir dir;
  std::string path = dir.file("notes.txt");
  std::string big(300000, 'x');
  write_file(path, big);
  std::string bytes, err;
  ASSERT_TRUE(read_source(path, &bytes, &err, big.size())) << err;
  EXPECT_EQ(bytes, big);

  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::size_t most;
    const char* says;
  } cases[] = {
      {dir.file("missing.txt"), 1 << 20, "missing.txt: No such file or directory"},
      {dir.path, 1 << 20, "is a directory"},
      {dir.file("pipe"), 1 << 20, "pipe: is not a regular file"},  // refused, not waited on
      {"/dev/zero", 1 << 20, "/dev/zero: is not a regular file"},
      {path, big.size() - 1, "notes.txt: is larger than the 299999 bytes"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(read_source(c.path, &bytes, &err, c.most)) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
}

// Runs `body` with standard input open on `path`, `offset` bytes in, and
// gives back where standard input stood after it.
off_t with_stdin_at(const std::string& path, off_t offset, const std::function<void()>& body,
                    int mode = O_RDONLY) {
  int saved = dup(STDIN_FILENO);
  int fd = open(path.c_str(), mode);
  EXPECT_GE(fd, 0);
  lseek(fd, offset, SEEK_SET);
  dup2(fd, STDIN_FILENO);
  close(fd);
  body();
  off_t after = lseek(STDIN_FILENO, 0, SEEK_CUR);
  dup2(saved, STDIN_FILENO);
  close(saved);
  return after;
}

// A file on standard input is taken from where it stands to its end, and
// left there, as a read leaves it, whether it is read or (large) mapped:
// a command after muro-host in the same script reads on from there.
TEST(TextFile, AStandardInputFileIsTakenFromItsOffsetAndLeftAtItsEnd) {
  TempDir dir;
  std::string path = dir.file("notes.txt");
  for (std::size_t size : {std::size_t{20000}, 4 * MAP_TEXT_MIN_BYTES}) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) text += std::to_string(i) + " cm\n";
    write_file(path, text);
    for (off_t offset : {off_t{0}, off_t{5001}}) {
      SCOPED_TRACE(std::to_string(size) + " bytes from " + std::to_string(offset));
      TextBytes bytes;
      FileStamp stamp;
      std::string err;
      off_t after = with_stdin_at(path, offset, [&] {
        EXPECT_TRUE(read_text_source("-", 1 << 24, &bytes, &stamp, &err)) << err;
      });
      EXPECT_TRUE(bytes == std::string_view(text).substr(offset));
      EXPECT_EQ(after, static_cast<off_t>(text.size()));
      EXPECT_EQ(bytes.mapped(), size >= MAP_TEXT_MIN_BYTES);
    }
  }
}

// A file on standard input that is too large, or cannot be read (open for
// writing only), says why, like a named one; small or large (mapped).
TEST(TextFile, AStandardInputThatCannotBeTakenSaysWhy) {
  TempDir dir;
  std::string path = dir.file("notes.txt");
  struct Case {
    std::size_t size;
    int mode;
    std::size_t most;
    const char* says;
  } cases[] = {
      {12, O_RDONLY, 10, "standard input: is larger than the 10 bytes that the editor can hold; give a smaller text"},
      {12, O_WRONLY, 1 << 20, "standard input: Bad file descriptor"},
      {4 * MAP_TEXT_MIN_BYTES, O_WRONLY, 1 << 20, "standard input: Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    write_file(path, std::string(c.size - 1, '1') + "\n");
    TextBytes bytes;
    FileStamp stamp;
    std::string err;
    with_stdin_at(path, 0, [&] { EXPECT_FALSE(read_text_source("-", c.most, &bytes, &stamp, &err)); },
                  c.mode);
    EXPECT_EQ(err, c.says);
  }
}

// Runs `work` as the user `uid` (root forks a child that becomes that
// user; anyone else can only run it as themselves) and gives back its
// result and its *err.
bool as_user(uid_t uid, gid_t gid, const std::function<bool(std::string*)>& work, std::string* err) {
  if (uid == geteuid()) return work(err);
  int report[2];
  if (pipe(report) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    std::string why;
    bool ok = setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0 && work(&why);
    if (!ok) write_all(report[1], why.data(), why.size());
    _exit(ok ? 0 : 1);
  }
  close(report[1]);
  char text[1024];
  ssize_t n = read(report[0], text, sizeof text);
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  *err = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool saveable_as(uid_t uid, gid_t gid, const std::string& path, std::string* err, bool backup = false) {
  return as_user(uid, gid, [&](std::string* why) { return check_saveable(path.c_str(), backup, why); }, err);
}

// Saving replaces the file through a new one in its folder, so a file that
// the user could not write, or whose owner or group the new file could not
// take, is refused before anything is converted. As root the cases run as
// the user nobody; otherwise those that need another owner are left out.
TEST(TextFile, OnlyAFileTheUserMayReplaceAsItIsCanBeSaved) {
  const bool root = geteuid() == 0;
  const uid_t user = root ? 65534 : geteuid();
  const gid_t group = root ? 65534 : getegid();
  TempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
  fs::create_directory(dir.file("closed"));  // the user may not make files here
  fs::create_directory(dir.file("shared"));  // new files take the folder's group, root's
  enum Owner { USER, ROOT };
  struct Case {
    const char* name;
    mode_t mode;
    Owner owner, group;
    const char* says;  // empty: saveable
  } cases[] = {
      {"mine.txt", 0644, USER, USER, ""},
      {"read-only.txt", 0444, USER, USER, "you may not write it"},
      {"closed/mine.txt", 0644, USER, USER, "its folder"},
      {"roots.txt", 0666, ROOT, ROOT, "belongs to another user"},
      {"roots-group.txt", 0666, USER, ROOT, "cannot give a new file its owner and group"},
      {"shared/roots-group.txt", 0666, USER, ROOT, ""},
  };
  auto needs_root = [](const Case& c) { return c.owner == ROOT || c.group == ROOT; };
  for (const Case& c : cases) {
    if (needs_root(c) && !root) continue;
    write_file(dir.file(c.name), "1\n");
    ASSERT_EQ(chmod(dir.file(c.name).c_str(), c.mode), 0);
    if (root) {
      ASSERT_EQ(chown(dir.file(c.name).c_str(), c.owner == ROOT ? 0 : user, c.group == ROOT ? 0 : group), 0);
    }
  }
  ASSERT_EQ(chmod(dir.file("closed").c_str(), root ? 0755 : 0555), 0);
  ASSERT_EQ(chmod(dir.file("shared").c_str(), 02777), 0);
  for (const Case& c : cases) {
    if (needs_root(c) && !root) continue;
    std::string err;
    bool saveable = saveable_as(user, group, dir.file(c.name), &err);
    EXPECT_EQ(saveable, *c.says == 0) << c.name << ": " << err;
    if (*c.says) {
      EXPECT_NE(err.find(c.says), std::string::npos) << c.name << ": " << err;
    }
  }
  // Trying the group leaves no new file behind.
  for (const char* folder : {"", "shared"})
    for (const std::string& name : names_in(dir.file(folder)))
      EXPECT_NE(name[0], '.') << "left behind: " << name;
  ASSERT_EQ(chmod(dir.file("closed").c_str(), 0755), 0);
}

TEST(TextFile, SaveReplacesInPlaceKeepingModeAndBackup) {
  TempDir dir;
  std::string path = dir.file("notes.txt");
  write_file(path, "old\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  std::string err;
  ASSERT_TRUE(save(path, "new\n", true, &err)) << err;
  EXPECT_EQ(read_file(path), "new\n");
  EXPECT_EQ(read_file(path + "~"), "old\n");
  EXPECT_EQ(mode_of(path), 0640u);
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"notes.txt", "notes.txt~"}));

  // Without --backup an earlier backup stays as it was.
  ASSERT_TRUE(save(path, "newer\n", false, &err)) << err;
  EXPECT_EQ(read_file(path), "newer\n");
  EXPECT_EQ(read_file(path + "~"), "old\n");
}

TEST(TextFile, SaveKeepsTheOwnerWhereItMay) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can keep another user's ownership";
  TempDir dir;
  std::string path = dir.file("notes.txt");
  write_file(path, "old\n");
  ASSERT_EQ(chown(path.c_str(), 1234, 4321), 0);
  std::string err;
  ASSERT_TRUE(save(path, "new\n", true, &err)) << err;
  for (const std::string& saved : {path, path + "~"}) {
    struct stat info;
    ASSERT_EQ(stat(saved.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u) << saved;
    EXPECT_EQ(info.st_gid, 4321u) << saved;
  }
}

TEST(TextFile, SaveThroughALinkReplacesTheFileItNames) {
  TempDir dir;
  fs::create_directory(dir.file("real"));
  std::string target = dir.file("real/notes.txt");
  write_file(target, "old\n");
  fs::create_symlink(target, dir.file("link.txt"));
  std::string err;
  ASSERT_TRUE(save(dir.file("link.txt"), "new\n", false, &err)) << err;
  EXPECT_TRUE(fs::is_symlink(dir.file("link.txt")));
  EXPECT_EQ(read_file(target), "new\n");
}

TEST(TextFile, FailedSaveLeavesTheFileAndNoTemporaryFile) {
  TempDir dir;
  std::string path = dir.file("notes.txt");
  write_file(path, "old\n");
  fs::create_directory(path + "~");  // the backup cannot be renamed over a folder
  fs::create_directory(path + "~/keep");
  std::string err;
  EXPECT_FALSE(save(path, "new\n", true, &err));
  EXPECT_NE(err.find("notes.txt~"), std::string::npos) << err;
  EXPECT_EQ(read_file(path), "old\n");
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"notes.txt", "notes.txt~"}));
}

TEST(TextFile, SaveLeavesAFileThatChangedSinceItWasRead) {
  TempDir dir;
  std::string path = dir.file("notes.txt");
  write_file(path, "old\n");
  std::string original, err;
  FileStamp stamp;
  ASSERT_TRUE(read_text_source(path.c_str(), 1 << 20, &original, &stamp, &err)) << err;
  write_file(path, "written meanwhile\n");
  EXPECT_FALSE(save_text_file(path.c_str(), "new\n", false, original, stamp, &err));
  EXPECT_NE(err.find("was changed by something else"), std::string::npos) << err;
  EXPECT_EQ(read_file(path), "written meanwhile\n");
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"notes.txt"}));
}

TEST(TextFile, ALongFileNameStillSaves) {
  TempDir dir;
  std::string path = dir.file(std::string(250, 'n') + ".txt");  // 254 bytes, the most but one
  write_file(path, "old\n");
  std::string err;
  ASSERT_TRUE(save(path, "new\n", false, &err)) << err;
  EXPECT_EQ(read_file(path), "new\n");
  EXPECT_EQ(names_in(dir.path).size(), 1u);
}

// A file's extended attributes, name to value.
std::map<std::string, std::string> attributes_of(const std::string& path) {
  std::map<std::string, std::string> attributes;
  char names[4096], value[4096];
  ssize_t size = listxattr(path.c_str(), names, sizeof names);
  EXPECT_GE(size, 0) << path << ": " << std::strerror(errno);
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    ssize_t n = getxattr(path.c_str(), names + at, value, sizeof value);
    EXPECT_GE(n, 0) << names + at;
    if (n >= 0) attributes[names + at] = std::string(value, static_cast<std::size_t>(n));
  }
  return attributes;
}

bool setfacl(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/setfacl"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv).status == 0;
}

constexpr char ACL[] = "system.posix_acl_access";

// The file and its backup come out with the attributes the file had: a
// user attribute, and an ACL whose mask is narrower than a named user's
// rights (the mode's group bits are that mask, so a mode set in the wrong
// way or order shows in it); a file without an ACL in a folder whose
// default ACL a new file inherits stays without one.
TEST(TextFile, SaveKeepsExtendedAttributesAndTheAcl) {
  TempDir dir;
  std::string probe = dir.file("probe");
  write_file(probe, "");
  if (setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0)
    GTEST_SKIP() << "no extended attributes in " << dir.path << ": " << std::strerror(errno);
  fs::remove(probe);
  fs::create_directory(dir.file("inherits"));
  if (!setfacl({"-d", "-m", "u:nobody:rwx", dir.file("inherits")}))
    GTEST_SKIP() << "no ACLs in " << dir.path;
  struct Case {
    const char* name;
    std::vector<std::string> acl;  // setfacl's options for the file
    const char* user_note;         // a user.note attribute, or none
  } cases[] = {
      {"notes.txt", {"-m", "u:nobody:rw,m::r"}, "kept"},
      {"inherits/notes.txt", {"-b"}, nullptr},
  };
  for (const Case& c : cases) {
    std::string path = dir.file(c.name);
    write_file(path, "old\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    std::vector<std::string> acl = c.acl;
    acl.push_back(path);
    ASSERT_TRUE(setfacl(acl));
    if (c.user_note) {
      ASSERT_EQ(setxattr(path.c_str(), "user.note", c.user_note, std::strlen(c.user_note), 0), 0);
    }
    std::map<std::string, std::string> before = attributes_of(path);
    EXPECT_EQ(before.count(ACL), c.acl[0] == "-m" ? 1u : 0u) << c.name;
    mode_t mode = mode_of(path);
    std::string err;
    ASSERT_TRUE(save(path, "new\n", true, &err)) << c.name << ": " << err;
    EXPECT_EQ(read_file(path), "new\n");
    for (const std::string& saved : {path, path + "~"}) {
      EXPECT_EQ(attributes_of(saved), before) << saved;
      EXPECT_EQ(mode_of(saved), mode) << saved;
    }
  }
}

// An attribute that only root may set, on a file of the user nobody: a
// save by nobody could read it but not keep it, so it is refused before
// the run and, had it come only afterwards, by the save, which leaves the
// file and no new file behind. Root may set it, and keeps it.
TEST(TextFile, ASaveThatCannotKeepAnAttributeFailsAndLeavesTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file an attribute its owner cannot set";
  TempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
  std::string path = dir.file("notes.txt");
  write_file(path, "old\n");
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  if (setxattr(path.c_str(), "security.vizuzi_test", "kept", 4, 0) != 0)
    GTEST_SKIP() << "cannot set a security attribute here: " << std::strerror(errno);
  const char* says = "a new file cannot take its extended attribute security.vizuzi_test";
  std::string err;
  EXPECT_FALSE(saveable_as(65534, 65534, path, &err));
  EXPECT_NE(err.find(says), std::string::npos) << err;
  EXPECT_FALSE(as_user(65534, 65534, [&](std::string* why) { return save(path, "new\n", true, why); }, &err));
  EXPECT_NE(err.find(says), std::string::npos) << err;
  EXPECT_EQ(read_file(path), "old\n");
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"notes.txt"}));

  ASSERT_TRUE(save(path, "new\n", false, &err)) << err;
  EXPECT_EQ(read_file(path), "new\n");
  EXPECT_EQ(attributes_of(path)["security.vizuzi_test"], "kept");
}

// Clears the append-only and immutable marks it set, so the folder can go.
struct Marks {
  ~Marks() {
    for (const std::string& path : marked) run_program({"/usr/bin/chattr", "-a", "-i", path});
  }
  bool mark(const char* flag, const std::string& path) {
    marked.push_back(path);
    return run_program({"/usr/bin/chattr", flag, path}).status == 0;
  }
  std::vector<std::string> marked;
};

// What would make the rename fail after the run is found by the check
// before it. Each case has its own folder; those that need root (marks,
// other owners) run only as root, the sticky-folder ones as the user nobody.
TEST(TextFile, WhatWouldMakeTheSaveFailIsFoundBeforeTheRun) {
  const bool root = geteuid() == 0;
  TempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  long name_max = pathconf(dir.path.c_str(), _PC_NAME_MAX);
  ASSERT_GT(name_max, 1);
  const std::string longest(static_cast<std::size_t>(name_max), 'n');
  Marks marks;
  using Prepare = std::function<bool(const std::string& folder, const std::string& file)>;
  auto nothing = [](const std::string&, const std::string&) { return true; };
  // A sticky folder of root's where nobody's file has a backup of `owner`'s.
  auto sticky_backup_of = [](uid_t owner) {
    return [owner](const std::string& folder, const std::string& file) {
      write_file(file + "~", "earlier\n");
      return chmod(folder.c_str(), 01777) == 0 && chown(file.c_str(), 65534, 65534) == 0 &&
             chown((file + "~").c_str(), owner, owner) == 0;
    };
  };
  struct Case {
    std::string name;
    bool backup;
    bool needs_root;
    bool as_nobody;
    Prepare prepare;
    std::string says;  // empty: saveable
  } cases[] = {
      {longest, false, false, false, nothing, ""},
      {longest, true, false, false, nothing,
       "~: its name would be " + std::to_string(name_max + 1) + " bytes, past the " +
           std::to_string(name_max) + " that a name may have"},
      {"notes.txt", true, false, false,
       [](const std::string&, const std::string& file) { return fs::create_directory(file + "~"); },
       "notes.txt~: is a folder"},
      {"notes.txt", false, true, false,
       [&](const std::string&, const std::string& file) { return marks.mark("+a", file); },
       "notes.txt: is marked append-only or immutable"},
      {"notes.txt", false, true, false,
       [&](const std::string& folder, const std::string&) { return marks.mark("+a", folder); },
       "is marked append-only or immutable (lsattr shows it), and saving renames"},
      {"notes.txt", true, true, false,
       [&](const std::string&, const std::string& file) {
         write_file(file + "~", "earlier\n");
         return marks.mark("+i", file + "~");
       },
       "notes.txt~: is marked append-only or immutable"},
      {"notes.txt", true, true, true, sticky_backup_of(0), "notes.txt~: belongs to another user"},
      {"notes.txt", true, true, true, sticky_backup_of(65534), ""},
  };
  int index = 0;
  for (const Case& c : cases) {
    std::string folder = dir.file(std::to_string(index++));
    if (c.needs_root && !root) continue;
    fs::create_directory(folder);
    std::string file = folder + "/" + c.name;
    write_file(file, "1\n");
    ASSERT_TRUE(c.prepare(folder, file)) << "cannot set up the case " << c.says;
    std::string err;
    bool saveable = c.as_nobody ? saveable_as(65534, 65534, file, &err, c.backup)
                                : check_saveable(file.c_str(), c.backup, &err);
    EXPECT_EQ(saveable, c.says.empty()) << folder << ": " << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.says << "; got: " << err;
    EXPECT_EQ(read_file(file), "1\n");
  }
}

// Bind-mounts a file on another for as long as it lives.
struct BindMount {
  BindMount(const std::string& from, const std::string& on) : on(on) {
    mounted = run_program({"/usr/bin/mount", "--bind", from, on}).status == 0;
  }
  ~BindMount() {
    if (mounted) run_program({"/usr/bin/umount", on});
  }
  std::string on;
  bool mounted;
};

// The system refuses to rename over a mount point, so a bind-mounted file,
// or with --backup a bind-mounted backup, is refused before the run.
TEST(TextFile, ABindMountedFileOrBackupIsRefusedBeforeTheRun) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can bind-mount a file";
  TempDir dir;
  std::string elsewhere = dir.file("elsewhere.txt"), path = dir.file("notes.txt"),
              other = dir.file("other.txt");
  for (const std::string& file : {elsewhere, path, other, other + "~"}) write_file(file, "1\n");
  BindMount on_file(elsewhere, path);
  if (!on_file.mounted) GTEST_SKIP() << "mount --bind does not work here";
  BindMount on_backup(elsewhere, other + "~");
  ASSERT_TRUE(on_backup.mounted);

  std::string err;
  EXPECT_FALSE(check_saveable(path.c_str(), false, &err));
  EXPECT_NE(err.find("notes.txt: has a file mounted on it"), std::string::npos) << err;
  EXPECT_FALSE(check_saveable(other.c_str(), true, &err));
  EXPECT_NE(err.find("other.txt~: has a file mounted on it"), std::string::npos) << err;
  EXPECT_TRUE(check_saveable(other.c_str(), false, &err)) << err;
}

}  // namespace
