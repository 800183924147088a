#include "muro-host/rules/staged_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "testing/run_program.h"

namespace {

namespace fs = std::filesystem;

std::string vizuzi() { return bin_dir() + "/vizuzi"; }

struct stat stat_of(const std::string& path) {
  struct stat info = {};
  stat(path.c_str(), &info);
  return info;
}

// What muro-host makes of a one-line text with the first rule of `program`.
RunResult convert_21(const std::string& program) {
  return run_program({bin_dir() + "/muro-host", "--program", program, "--pick", "1", "-"}, "21\n");
}

TEST(StagedProgram, ProgramGoesIntoAPrivateFolderBesideALinkToTheRules) {
  struct Case {
    std::string name;  // the program's file name
    std::string rule_name;
  } cases[] = {{"vizuzi", "vizuzi.cfg"}, {"CONV.EXE", "CONV.cfg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string program = dir.file(c.name);
    fs::copy_file(vizuzi(), program);
    // Staged through a symbolic link, the program is the file it leads to.
    fs::create_symlink(program, dir.file("link"));
    const std::string rules = dir.file("rules.cfg");
    write_file(rules, "double\t*2\n");

    StagedProgram staged;
    std::string err;
    ASSERT_TRUE(stage_program(dir.file("link"), rules, {dir.path}, &staged, &err)) << err;
    const std::string folder = staged.folder;
    EXPECT_EQ(fs::path(folder).parent_path(), dir.path);
    EXPECT_EQ(stat_of(folder).st_mode & 07777, 0700u);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{c.name, c.rule_name}));
    EXPECT_EQ(std::string(staged.program), folder + "/" + c.name);
    EXPECT_EQ(std::string(staged.rule_link), folder + "/" + c.rule_name);
    EXPECT_EQ(fs::read_symlink(staged.rule_link), rules);
    // The same file system: a hard link, not a copy.
    EXPECT_FALSE(staged.copied);
    struct stat link_info = {};
    ASSERT_EQ(lstat(staged.program, &link_info), 0);
    EXPECT_TRUE(S_ISREG(link_info.st_mode));
    EXPECT_EQ(link_info.st_ino, stat_of(program).st_ino);
    unstage_program(&staged);
  }
}

TEST(StagedProgram, RealVizuziReadsTheStagedRulesAndNotItsOwn) {
  const std::string own_rules = bin_dir() + "/vizuzi.cfg";
  const std::string own_before = read_file(own_rules);
  TempDir dir;
  write_file(dir.file("rules.cfg"), "double\t*2\n");

  // A relative rule file: the link must lead to it from the private folder too.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path);
  StagedProgram staged;
  std::string err;
  bool ok = stage_program(vizuzi(), "rules.cfg", {dir.path}, &staged, &err);
  fs::current_path(cwd);
  ASSERT_TRUE(ok) << err;

  RunResult r = convert_21(staged.program);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "42.000000\n");
  unstage_program(&staged);
  EXPECT_EQ(read_file(own_rules), own_before);
  EXPECT_TRUE(fs::exists(vizuzi()));
}

TEST(StagedProgram, UnstagingRemovesEverythingAndMayBeRepeated) {
  TempDir dir;
  const std::string rules = dir.file("rules.cfg");
  write_file(rules, "double\t*2\n");
  fs::create_directories(dir.file("root"));

  StagedProgram staged, other;
  std::string err;
  ASSERT_TRUE(stage_program(vizuzi(), rules, {dir.file("root")}, &staged, &err)) << err;
  ASSERT_TRUE(stage_program(vizuzi(), rules, {dir.file("root")}, &other, &err)) << err;
  unstage_program(&staged);
  EXPECT_EQ(staged.folder[0] | staged.program[0] | staged.rule_link[0], 0);
  unstage_program(&staged);  // nothing left to do, nothing of `other` touched
  EXPECT_EQ(names_in(dir.file("root")).size(), 1u);

  // What a signal handler calls: the same removal, *staged left as it was.
  unstage_program_now(other);
  EXPECT_TRUE(names_in(dir.file("root")).empty());
  EXPECT_NE(other.folder[0], '\0');
  unstage_program_now(other);
  unstage_program(&other);
  EXPECT_EQ(read_file(rules), "double\t*2\n");
  EXPECT_TRUE(fs::exists(vizuzi()));
}

TEST(StagedProgram, TwoStagingsAtOnceKeepTheirOwnRules) {
  TempDir dir;
  write_file(dir.file("double.cfg"), "double\t*2\n");
  write_file(dir.file("triple.cfg"), "triple\t*3\n");
  StagedProgram doubler, tripler;
  std::string err;
  ASSERT_TRUE(stage_program(vizuzi(), dir.file("double.cfg"), {dir.path}, &doubler, &err)) << err;
  ASSERT_TRUE(stage_program(vizuzi(), dir.file("triple.cfg"), {dir.path}, &tripler, &err)) << err;
  EXPECT_STRNE(doubler.folder, tripler.folder);
  EXPECT_EQ(convert_21(doubler.program).out, "42.000000\n");
  EXPECT_EQ(convert_21(tripler.program).out, "63.000000\n");
  unstage_program(&doubler);
  EXPECT_EQ(convert_21(tripler.program).out, "63.000000\n");
  unstage_program(&tripler);
}

// A folder on another file system than the built programs, or "".
std::string other_file_system_folder() {
  const dev_t programs = stat_of(bin_dir()).st_dev;
  for (const char* candidate : {"/dev/shm", "/run/shm", "/tmp"}) {
    struct stat info;
    if (stat(candidate, &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev != programs &&
        access(candidate, W_OK | X_OK) == 0)
      return candidate;
  }
  return "";
}

TEST(StagedProgram, AcrossFileSystemsTheProgramIsCopied) {
  const std::string other = other_file_system_folder();
  if (other.empty()) GTEST_SKIP() << "no writable folder on another file system";
  std::string root = other + "/vizuzi-test-XXXXXX";
  ASSERT_NE(mkdtemp(root.data()), nullptr);
  TempDir dir;
  write_file(dir.file("rules.cfg"), "double\t*2\n");

  StagedProgram staged;
  std::string err;
  bool ok = stage_program(vizuzi(), dir.file("rules.cfg"), {root}, &staged, &err);
  if (ok) {
    EXPECT_TRUE(staged.copied);
    struct stat copy = stat_of(staged.program), original = stat_of(vizuzi());
    EXPECT_NE(copy.st_dev, original.st_dev);
    EXPECT_EQ(copy.st_mode & 0777, original.st_mode & 0777);
    EXPECT_EQ(read_file(staged.program), read_file(vizuzi()));
    struct statvfs mount;
    if (statvfs(root.c_str(), &mount) == 0 && !(mount.f_flag & ST_NOEXEC)) {
      EXPECT_EQ(convert_21(staged.program).out, "42.000000\n");
    }
    unstage_program(&staged);
    EXPECT_TRUE(names_in(root).empty());
  }
  fs::remove_all(root);
  EXPECT_TRUE(ok) << err;
}

TEST(StagedProgram, FailureIsOneLineAndLeavesNothing) {
  TempDir dir;
  write_file(dir.file("rules.cfg"), "double\t*2\n");
  fs::create_directories(dir.file("root"));
  fs::create_directories(dir.file("folder"));
  const StagingRoot long_root{'/' + std::string(PATH_MAX - 10, 'r'), "XDG_RUNTIME_DIR"};
  // The advice names the variable whose folder was used.
  struct Case {
    std::string program;
    StagingRoot root;
    std::string err;
  } cases[] = {
      {dir.file("missing"), {dir.file("root")}, dir.file("missing") + ": no such program; give --program PATH"},
      {dir.file("folder"), {dir.file("root")}, dir.file("folder") + ": not a program; give --program PATH"},
      {vizuzi(), {dir.file("gone")},
       "cannot make a private folder in " + dir.file("gone") +
           " (No such file or directory); make room there or set TMPDIR to another folder"},
      {vizuzi(), {dir.file("rules.cfg"), "TMPDIR"},
       "cannot make a private folder in " + dir.file("rules.cfg") +
           " (Not a directory); make room there or set TMPDIR to another folder"},
      {vizuzi(), {dir.file("gone"), "XDG_RUNTIME_DIR"},
       "cannot make a private folder in " + dir.file("gone") +
           " (No such file or directory); make room there or set XDG_RUNTIME_DIR to another folder"
           " (it is used before TMPDIR)"},
      {vizuzi(), long_root,
       long_root.folder + ": folder name too long to run a program from; set XDG_RUNTIME_DIR to a shorter one"
                   " (it is used before TMPDIR)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    StagedProgram staged;
    std::string err;
    EXPECT_FALSE(stage_program(c.program, dir.file("rules.cfg"), c.root, &staged, &err));
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(staged.folder[0], '\0');
    EXPECT_TRUE(names_in(dir.file("root")).empty());
  }
}

TEST(StagedProgram, RootIsTheFirstUsableOfRuntimeFolderAndTmpdir) {
  TempDir dir;
  const std::string runtime = dir.file("runtime"), tmp = dir.file("tmp");
  fs::create_directories(runtime);
  fs::create_directories(tmp);
  write_file(dir.file("file"), "");
  struct Case {
    std::string runtime, tmpdir, root;
    const char* variable;
  } cases[] = {
      {runtime, tmp, runtime, "XDG_RUNTIME_DIR"},
      {"", tmp, tmp, "TMPDIR"},
      {"runtime", tmp, tmp, "TMPDIR"},  // relative
      {dir.file("gone"), tmp, tmp, "TMPDIR"},
      {dir.file("file"), tmp, tmp, "TMPDIR"},
      {"", "", "/tmp", nullptr},
      {dir.file("gone"), "tmp", "/tmp", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runtime + " | " + c.tmpdir);
    StagingRoot root = staging_root(c.runtime, c.tmpdir);
    EXPECT_EQ(root.folder, c.root);
    EXPECT_STREQ(root.variable, c.variable);
  }
}

}  // namespace
