/*
 * Checks reading and saving against real files, each test making its own TempDir. The save tests
 * write a file, call save_text_file, then look at the contents, mode, owner or names left on disk.
 * Where names are checked, the folder's whole listing is compared, so a leftover temporary file
 * fails the test.
 */
#include "muro-host/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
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
  // Drops the file type bits, so the result compares directly with a value such as 0640.
  return info.st_mode & 07777;
}

TEST(TextFile, ReadsWholeFilesAndRefusesWhatIsNot) {
  TempDir dir;
  std::string path = dir.file("notes.txt");
  std::string big(300000, 'x');
  write_file(path, big);
  std::string bytes, err;
  ASSERT_TRUE(read_text_source(path.c_str(), &bytes, &err)) << err;
  EXPECT_EQ(bytes, big);

  EXPECT_FALSE(read_text_source(dir.file("missing.txt").c_str(), &bytes, &err));
  EXPECT_NE(err.find("missing.txt: No such file or directory"), std::string::npos) << err;
  // A folder opens for reading without error, so this refusal comes from the check of its type
  // after opening.
  EXPECT_FALSE(read_text_source(dir.path.c_str(), &bytes, &err));
  EXPECT_NE(err.find("is a directory"), std::string::npos) << err;
}

TEST(TextFile, SaveReplacesInPlaceKeepingModeAndBackup) {
  TempDir dir;
  std::string path = dir.file("notes.txt");
  write_file(path, "old\n");
  // mkostemp creates files as 0600, so finding 0640 later shows that the mode was carried over
  // from the old file.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  std::string err;
  ASSERT_TRUE(save_text_file(path.c_str(), "new\n", true, "old\n", &err)) << err;
  EXPECT_EQ(read_file(path), "new\n");
  EXPECT_EQ(read_file(path + "~"), "old\n");
  EXPECT_EQ(mode_of(path), 0640u);
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"notes.txt", "notes.txt~"}));

  // Without --backup an earlier backup stays as it was.
  ASSERT_TRUE(save_text_file(path.c_str(), "newer\n", false, "new\n", &err)) << err;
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
  ASSERT_TRUE(save_text_file(path.c_str(), "new\n", true, "old\n", &err)) << err;
  // The backup takes its owner from the same stat of the old file, so both must match.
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
  ASSERT_TRUE(save_text_file(dir.file("link.txt").c_str(), "new\n", false, "old\n", &err)) << err;
  // A rename onto the path as given would have put a regular file where the link was.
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
  // The backup is made before the file itself is replaced, so its failure ends the save with
  // notes.txt untouched.
  EXPECT_FALSE(save_text_file(path.c_str(), "new\n", true, "old\n", &err));
  EXPECT_NE(err.find("notes.txt~"), std::string::npos) << err;
  EXPECT_EQ(read_file(path), "old\n");
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"notes.txt", "notes.txt~"}));
}

}  // namespace
