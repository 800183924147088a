#include "muro-host/text/text_file.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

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

// check_saveable run by the user `uid` (root forks a child that becomes
// that user; anyone else can only ask as themselves).
bool saveable_as(uid_t uid, gid_t gid, const std::string& path, std::string* err) {
  if (uid == geteuid()) return check_saveable(path.c_str(), err);
  int report[2];
  if (pipe(report) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    std::string why;
    bool ok = setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0 &&
              check_saveable(path.c_str(), &why);
    if (!ok) write_all(report[1], why.data(), why.size());
    _exit(ok ? 0 : 1);
  }
  close(report[1]);
  char text[512];
  ssize_t n = read(report[0], text, sizeof text);
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  *err = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

}  // namespace
