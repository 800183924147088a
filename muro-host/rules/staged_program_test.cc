#include "muro-host/rules/staged_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "muro-host/preview/preview_runner.h"
#include "muro-host/rules/loaded_rules.h"
#include "muro-host/rules/private_folder.h"
#include "muro-host/rules/staging_cache.h"
#include "testing/run_program.h"
#include "testing/staging_root.h"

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

// The staged program by the folder's path, for another process to start
// (StagedProgram::program goes through a descriptor of this one).
std::string staged_path(const StagedProgram& staged) {
  return std::string(staged.folder) + "/" + staged.program_name;
}

bool stage(const std::string& program, const std::string& rules, const std::vector<StagingRoot>& roots,
           StagedProgram* staged, std::string* err, std::vector<std::string>* notes = nullptr) {
  std::vector<std::string> ignored;
  return stage_program(program, rules, roots, staged, notes ? notes : &ignored, err);
}

// A folder made with exactly `mode`, owned by user `owner`.
void make_folder(const std::string& path, mode_t mode, uid_t owner) {
  fs::create_directory(path);
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
}

constexpr uid_t NOBODY = 65534;

// A folder of a case: made with `mode` for `owner` (none for mode 0), and
// why it is refused (empty: it is taken).
struct FolderCase {
  std::string name;
  mode_t mode;
  uid_t owner;
  std::string why;
};

template <std::size_t N>
void make_folders(const TempDir& dir, const FolderCase (&cases)[N]) {
  for (const FolderCase& c : cases)
    if (c.mode) make_folder(dir.file(c.name), c.mode, c.owner);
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

    const std::string root = dir.file("root");
    fs::create_directory(root);

    StagedProgram staged;
    std::string err;
    ASSERT_TRUE(stage(dir.file("link"), rules, {{root}}, &staged, &err)) << err;
    const std::string folder = staged.folder;
    EXPECT_EQ(fs::path(folder).parent_path(), root + "/vizuzi");
    EXPECT_EQ(stat_of(root + "/vizuzi").st_mode & 07777, 0700u);
    EXPECT_EQ(stat_of(folder).st_mode & 07777, 0700u);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{c.name, c.rule_name}));
    // Started through the folder's descriptor, not its path.
    EXPECT_EQ(std::string(staged.program), "/proc/self/fd/" + std::to_string(staged.folder_fd) + "/" + c.name);
    EXPECT_EQ(staged_folder_descriptor(staged.program), staged.folder_fd);
    EXPECT_EQ(shown_program_path(staged.program), folder + "/" + c.name);
    EXPECT_EQ(fs::read_symlink(folder + "/" + c.rule_name), rules);
    // The same file system: a hard link, not a copy.
    EXPECT_FALSE(staged.copied);
    struct stat link_info = {};
    ASSERT_EQ(lstat(staged_path(staged).c_str(), &link_info), 0);
    EXPECT_TRUE(S_ISREG(link_info.st_mode));
    EXPECT_EQ(link_info.st_ino, stat_of(program).st_ino);
    unstage_program(&staged);
  }
}

// Rules carried over into another encoding: a file of their own, made in
// the private folder (not a link to the rule file, which stays as it was),
// readable by its owner alone, that vizuzi reads. The entry is kept, and
// only for that text: other rules carried over from the same rule file get
// an entry of their own, and the link to the file another.
TEST(StagedProgram, RulesCarriedOverAreAFileOfTheirOwnInTheFolder) {
  TempDir dir;
  const std::string rules = dir.file("rules.cfg");
  write_file(rules, "halve\t/2\n");
  struct Case {
    std::string copy;  // empty: the link to the rule file
    std::string out;
  } cases[] = {{"double\t*2\t%g\n", "42\n"}, {"triple\t*3\t%g\n", "63\n"}, {"", "10.500000\n"}};
  std::set<std::string> folders;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy);
    StagedProgram staged;
    std::string err;
    std::vector<std::string> notes;
    ASSERT_TRUE(stage_program(vizuzi(), rules, {{dir.path}}, &staged, &notes, &err, c.copy.empty() ? nullptr : &c.copy))
        << err;
    const std::string folder = staged.folder;
    folders.insert(folder);
    const std::string staged_rules = folder + "/" + staged.rule_name;
    struct stat info = {};
    ASSERT_EQ(lstat(staged_rules.c_str(), &info), 0);
    if (!c.copy.empty()) {
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(info.st_mode & 07777, 0600u);
      EXPECT_EQ(read_file(staged_rules), c.copy);
    }
    EXPECT_EQ(read_file(rules), "halve\t/2\n");
    RunResult r = convert_21(staged_path(staged));
    EXPECT_EQ(r.out, c.out) << r.err;
    unstage_program(&staged);
    EXPECT_TRUE(fs::exists(staged_rules)) << "the entry is kept";
  }
  EXPECT_EQ(folders.size(), 3u);
  EXPECT_EQ(staging_entries(dir.path).size(), 3u);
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
  bool ok = stage(vizuzi(), "rules.cfg", {{dir.path}}, &staged, &err);
  fs::current_path(cwd);
  ASSERT_TRUE(ok) << err;

  RunResult r = convert_21(staged_path(staged));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "42.000000\n");
  unstage_program(&staged);
  EXPECT_EQ(read_file(own_rules), own_before);
  EXPECT_TRUE(fs::exists(vizuzi()));
}

// Unstaging lets go of the entry, which stays whole for the next staging;
// a folder of the run's own (where the cache folder is not ours to use)
// goes, also through unstage_program_now, as a signal handler calls it.
TEST(StagedProgram, UnstagingKeepsAnEntryAndRemovesARunsOwnFolder) {
  TempDir dir;
  const std::string rules = dir.file("rules.cfg");
  write_file(rules, "double\t*2\n");
  const std::string root = dir.file("root"), planted = dir.file("planted");
  fs::create_directories(root);
  fs::create_directories(planted);

  StagedProgram staged, again;
  std::string err;
  ASSERT_TRUE(stage(vizuzi(), rules, {{root}}, &staged, &err)) << err;
  const int folder_fd = staged.folder_fd;
  const std::string folder = staged.folder;
  unstage_program_now(staged);  // what a signal handler calls
  unstage_program(&staged);
  EXPECT_EQ(staged.folder[0] | staged.program[0] | staged.folder_name[0] | staged.program_name[0] |
                staged.rule_name[0],
            0);
  EXPECT_EQ(staged.folder_fd, -1);
  EXPECT_EQ(staged.parent_fd, -1);
  EXPECT_EQ(fcntl(folder_fd, F_GETFD), -1) << "the folder's descriptor is closed";
  unstage_program(&staged);  // nothing left to do
  EXPECT_EQ(staging_entries(root).size(), 1u);
  EXPECT_EQ(staging_leftovers(root), std::set<std::string>{});
  ASSERT_TRUE(stage(vizuzi(), rules, {{root}}, &again, &err)) << err;
  EXPECT_EQ(std::string(again.folder), folder);
  EXPECT_EQ(convert_21(staged_path(again)).out, "42.000000\n");
  unstage_program(&again);

  // A `vizuzi` in the root that is open to others is never used.
  fs::create_directory(planted + "/vizuzi");
  ASSERT_EQ(chmod((planted + "/vizuzi").c_str(), 0777), 0);
  StagedProgram own;
  ASSERT_TRUE(stage(vizuzi(), rules, {{planted}}, &own, &err)) << err;
  EXPECT_EQ(fs::path(own.folder).parent_path(), planted);
  EXPECT_EQ(convert_21(staged_path(own)).out, "42.000000\n");
  unstage_program_now(own);
  EXPECT_EQ(names_in(planted), std::set<std::string>{"vizuzi"});
  EXPECT_TRUE(names_in(planted + "/vizuzi").empty());
  unstage_program(&own);
  EXPECT_EQ(read_file(rules), "double\t*2\n");
  EXPECT_TRUE(fs::exists(vizuzi()));
}

TEST(StagedProgram, TwoStagingsAtOnceKeepTheirOwnRules) {
  TempDir dir;
  write_file(dir.file("double.cfg"), "double\t*2\n");
  write_file(dir.file("triple.cfg"), "triple\t*3\n");
  StagedProgram doubler, tripler;
  std::string err;
  ASSERT_TRUE(stage(vizuzi(), dir.file("double.cfg"), {{dir.path}}, &doubler, &err)) << err;
  ASSERT_TRUE(stage(vizuzi(), dir.file("triple.cfg"), {{dir.path}}, &tripler, &err)) << err;
  EXPECT_STRNE(doubler.folder, tripler.folder);
  EXPECT_EQ(convert_21(staged_path(doubler)).out, "42.000000\n");
  EXPECT_EQ(convert_21(staged_path(tripler)).out, "63.000000\n");
  unstage_program(&doubler);
  EXPECT_EQ(convert_21(staged_path(tripler)).out, "63.000000\n");
  unstage_program(&tripler);
}

// Once a new entry is made, the least recently used beyond
// STAGING_CACHE_ENTRIES go, but never one that a staging still holds: the
// language server and the previews start programs from theirs for long.
TEST(StagedProgram, TheCacheKeepsTheEntriesUsedLastAndThoseHeld) {
  TempDir dir;
  auto rules = [&dir](int n) {
    const std::string path = dir.file("r" + std::to_string(n) + ".cfg");
    if (!fs::exists(path)) write_file(path, "times\t*" + std::to_string(n) + "\t%g\n");
    return path;
  };
  const std::string root = dir.file("root");
  fs::create_directory(root);
  std::string err;
  // Held by a staging that found it made, as the language server's is.
  StagedProgram held;
  ASSERT_TRUE(stage(vizuzi(), rules(2), {{root}}, &held, &err)) << err;
  unstage_program(&held);
  ASSERT_TRUE(stage(vizuzi(), rules(2), {{root}}, &held, &err)) << err;
  const std::string held_folder = held.folder;
  std::string used_again;  // staged again after each new one: the most recently used
  std::vector<std::string> made;
  for (int n = 3; n < 3 + 2 * static_cast<int>(STAGING_CACHE_ENTRIES); ++n) {
    for (int again : {n, 3}) {
      age_staging_cache(root, 1);
      StagedProgram staged;
      ASSERT_TRUE(stage(vizuzi(), rules(again), {{root}}, &staged, &err)) << err;
      if (again == n) made.push_back(staged.folder);
      if (again == 3) used_again = fs::path(staged.folder).filename();
      unstage_program(&staged);
      const std::set<std::string> entries = staging_entries(root);
      EXPECT_LE(entries.size(), STAGING_CACHE_ENTRIES);
      EXPECT_TRUE(entries.count(used_again)) << "the entry used last went, after staging " << again;
    }
  }
  std::set<std::string> kept = {fs::path(held_folder).filename(), used_again};
  for (std::size_t i = made.size() - (STAGING_CACHE_ENTRIES - 2); i < made.size(); ++i)
    kept.insert(fs::path(made[i]).filename());
  EXPECT_EQ(staging_entries(root), kept);
  EXPECT_EQ(staging_leftovers(root), std::set<std::string>{});
  EXPECT_EQ(convert_21(staged_path(held)).out, "42\n");
  unstage_program(&held);
}

TEST(StagedProgram, AcrossFileSystemsTheProgramIsCopied) {
  const std::string other = other_file_system_folder();
  if (other.empty()) GTEST_SKIP() << "no writable folder on another file system that runs programs";
  std::string root = other + "/vizuzi-test-XXXXXX";
  ASSERT_NE(mkdtemp(root.data()), nullptr);
  TempDir dir;
  write_file(dir.file("rules.cfg"), "double\t*2\n");

  StagedProgram staged;
  std::string err;
  bool ok = stage(vizuzi(), dir.file("rules.cfg"), {{root}}, &staged, &err);
  if (ok) {
    EXPECT_TRUE(staged.copied);
    struct stat copy = stat_of(staged.program), original = stat_of(vizuzi());
    EXPECT_NE(copy.st_dev, original.st_dev);
    EXPECT_EQ(copy.st_mode & 0777, original.st_mode & 0777);
    EXPECT_EQ(read_file(staged.program), read_file(vizuzi()));
    EXPECT_EQ(convert_21(staged_path(staged)).out, "42.000000\n");
    const ino_t copy_inode = copy.st_ino;
    unstage_program(&staged);
    // The copy is kept and used again, not made afresh.
    ok = stage(vizuzi(), dir.file("rules.cfg"), {{root}}, &staged, &err);
    EXPECT_TRUE(staged.copied);
    EXPECT_EQ(stat_of(staged.program).st_ino, copy_inode);
    unstage_program(&staged);
    EXPECT_EQ(staging_leftovers(root), std::set<std::string>{});
  }
  fs::remove_all(root);
  EXPECT_TRUE(ok) << err;
}

TEST(StagedProgram, FailureIsOneLineAndLeavesNothing) {
  TempDir dir;
  write_file(dir.file("rules.cfg"), "double\t*2\n");
  fs::create_directories(dir.file("root"));
  fs::create_directories(dir.file("folder"));
  const std::string long_root = '/' + std::string(PATH_MAX - 10, 'r');
  // With no root left, each is named with why it was passed over, and the
  // advice suits the last one.
  struct Case {
    std::string program;
    std::vector<StagingRoot> roots;
    std::string err;
  } cases[] = {
      {dir.file("missing"), {{dir.file("root")}}, dir.file("missing") + ": no such program; give --program PATH"},
      {dir.file("folder"), {{dir.file("root")}}, dir.file("folder") + ": not a program; give --program PATH"},
      {vizuzi(), {{dir.file("gone"), "XDG_RUNTIME_DIR"}, {dir.file("rules.cfg"), "TMPDIR"}},
       "no folder to stage vizuzi in: " + dir.file("gone") + ": No such file or directory; " + dir.file("rules.cfg") +
           ": not a folder; set TMPDIR to a folder of your own that only you can write"},
      {vizuzi(), {{long_root, "TMPDIR"}},
       "no folder to stage vizuzi in: " + long_root +
           ": too long a path to run a program from; set TMPDIR to a shorter one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    StagedProgram staged;
    std::string err;
    std::vector<std::string> notes;
    EXPECT_FALSE(stage(c.program, dir.file("rules.cfg"), c.roots, &staged, &err, &notes));
    EXPECT_EQ(err, c.err);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(staged.folder[0], '\0');
    EXPECT_EQ(staged.parent_fd, -1);
    EXPECT_TRUE(names_in(dir.file("root")).empty());
  }
}

TEST(StagedProgram, RootsAreTheRuntimeFolderThenTmpdirThenTmp) {
  struct Case {
    std::string runtime, tmpdir;
    std::vector<std::string> folders;
    std::vector<const char*> variables;
  } cases[] = {
      {"/run/user/7", "/var/tmp", {"/run/user/7", "/var/tmp", "/tmp"}, {"XDG_RUNTIME_DIR", "TMPDIR", nullptr}},
      {"", "/var/tmp", {"/var/tmp", "/tmp"}, {"TMPDIR", nullptr}},
      {"", "", {"/tmp"}, {nullptr}},
      // Checked, and passed over, once.
      {"/tmp", "/tmp", {"/tmp"}, {"XDG_RUNTIME_DIR"}},
      {"relative", "", {"relative", "/tmp"}, {"XDG_RUNTIME_DIR", nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runtime + " | " + c.tmpdir);
    std::vector<StagingRoot> roots = staging_roots(c.runtime, c.tmpdir);
    ASSERT_EQ(roots.size(), c.folders.size());
    for (std::size_t i = 0; i < roots.size(); ++i) {
      EXPECT_EQ(roots[i].folder, c.folders[i]);
      EXPECT_STREQ(roots[i].variable, c.variables[i]);
    }
  }
}

// Only a root that is ours or root's, and that others may not write unless
// its sticky bit keeps them from renaming what is ours, is used: any other
// is passed over, with a note, for the next.
TEST(StagedProgram, ARootAnotherUserCouldChangeIsPassedOverWithANote) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give folders to another user";
  TempDir dir;
  write_file(dir.file("rules.cfg"), "double\t*2\n");
  write_file(dir.file("file"), "");
  const std::string next = dir.file("next");
  fs::create_directory(next);
  fs::create_directory_symlink(dir.file("own"), dir.file("link"));
  const FolderCase cases[] = {
      {"own", 0700, 0, ""},
      {"readable", 0755, 0, ""},
      {"sticky", 01777, 0, ""},  // as /tmp is
      {"link", 0, 0, ""},        // a symbolic link to "own": the folder it leads to is checked
      {"theirs", 0700, NOBODY, "not yours (owned by user 65534)"},
      {"theirs-sticky", 01777, NOBODY, "not yours (owned by user 65534)"},
      {"open", 0777, 0, "others may write in it and it has no sticky bit (mode 0777)"},
      {"group", 0770, 0, "others may write in it and it has no sticky bit (mode 0770)"},
      {"file", 0, 0, "not a folder"},
      {"gone", 0, 0, "No such file or directory"},
  };
  make_folders(dir, cases);
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = dir.file(c.name);
    StagedProgram staged;
    std::string err;
    std::vector<std::string> notes;
    ASSERT_TRUE(stage(vizuzi(), dir.file("rules.cfg"), {{root, "XDG_RUNTIME_DIR"}, {next, "TMPDIR"}}, &staged,
                      &err, &notes))
        << err;
    if (c.why.empty()) {
      EXPECT_EQ(fs::path(staged.folder).parent_path(), root + "/vizuzi");
      EXPECT_TRUE(notes.empty());
    } else {
      EXPECT_EQ(fs::path(staged.folder).parent_path(), next + "/vizuzi");
      EXPECT_EQ(notes, std::vector<std::string>{root + ": " + c.why + "; staging in " + next + " instead"});
      if (fs::is_directory(root)) {
        EXPECT_TRUE(names_in(root).empty());
      }
    }
    unstage_program(&staged);
  }
  // The relative path is passed over before anything is opened.
  StagedProgram staged;
  std::string err;
  std::vector<std::string> notes;
  ASSERT_TRUE(stage(vizuzi(), dir.file("rules.cfg"), {{"own"}, {next}}, &staged, &err, &notes)) << err;
  EXPECT_EQ(notes, std::vector<std::string>{"own: not an absolute path; staging in " + next + " instead"});
  unstage_program(&staged);
}

// The folder just made is taken only as a real folder of ours that nobody
// else may enter, seen through the descriptor that everything after uses.
TEST(StagedProgram, ThePrivateFolderIsCheckedThroughItsDescriptor) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a folder to another user";
  TempDir dir;
  write_file(dir.file("file"), "");
  const FolderCase cases[] = {
      {"private", 0700, 0, ""},
      {"no-rights", 0500, 0, ""},  // as a umask leaves it: our rights given back
      {"readable", 0755, 0, "open to others (mode 0755)"},
      {"theirs", 0700, NOBODY, "not yours (owned by user 65534)"},
      {"link", 0, 0, "a symbolic link"},
      {"file", 0, 0, "not a folder"},
      {"gone", 0, 0, "No such file or directory"},
  };
  make_folders(dir, cases);
  fs::create_directory_symlink(dir.file("private"), dir.file("link"));
  int root_fd = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root_fd, 0);
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    int fd = open_private_folder(root_fd, c.name.c_str(), &why);
    if (c.why.empty()) {
      ASSERT_GT(fd, STDERR_FILENO) << why;
      struct stat info;
      ASSERT_EQ(fstat(fd, &info), 0);
      EXPECT_EQ(info.st_ino, stat_of(dir.file(c.name)).st_ino);
      EXPECT_EQ(info.st_mode & 07777, 0700u);
      EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
      close(fd);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(why, c.why);
    }
  }
  close(root_fd);
}

// The staged folder renamed away and another put in its place after the
// staging: what starts, for the run and for each preview, is still the
// program staged, with the rules staged, and nothing of the other folder.
// A `#!` script starts as a program does.
TEST(StagedProgram, WhatStartsIsTheStagedProgramEvenWhenItsFolderIsSwapped) {
  TempDir dir;
  write_file(dir.file("rules.cfg"), "double\t*2\n");
  // The script runs a vizuzi of its own, which reads the rules beside it.
  fs::create_directory(dir.file("bin"));
  fs::copy_file(vizuzi(), dir.file("bin/vizuzi"));
  write_file(dir.file("bin/vizuzi.cfg"), "triple\t*3\n");
  write_file(dir.file("script"), "#!/bin/sh\nexec '" + dir.file("bin/vizuzi") + "'\n");
  ASSERT_EQ(chmod(dir.file("script").c_str(), 0755), 0);
  const std::string planted_mark = dir.file("planted-ran");
  struct Case {
    std::string program;
    std::string preview;
  } cases[] = {{vizuzi(), "42.000000"}, {dir.file("script"), "63.000000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string root = dir.file("root");
    fs::create_directory(root);
    StagedProgram staged;
    std::string err;
    ASSERT_TRUE(stage(c.program, dir.file("rules.cfg"), {{root}}, &staged, &err)) << err;

    const std::string folder = staged.folder;
    fs::rename(folder, root + "/moved");
    fs::create_directory(folder);
    const std::string planted = folder + "/" + staged.program_name;
    write_file(planted, "#!/bin/sh\ntouch '" + planted_mark + "'\n");
    ASSERT_EQ(chmod(planted.c_str(), 0755), 0);
    write_file(folder + "/" + staged.rule_name, "planted\t*100\n");

    std::vector<RulePreview> previews = run_previews(staged.program, "21", 1);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].kind, PREVIEW_LINE);
    EXPECT_EQ(previews[0].text, c.preview);
    EXPECT_FALSE(fs::exists(planted_mark)) << "the planted program ran";
    LoadedRules loaded;
    ASSERT_TRUE(load_rules_of(staged.program, &loaded));
    ASSERT_EQ(loaded.rules.size(), 1u);
    EXPECT_EQ(loaded.rules[0].label, "double");

    unstage_program(&staged);
    // The planted folder under the entry's name is not taken for it: the
    // next staging makes the entry anew.
    ASSERT_TRUE(stage(c.program, dir.file("rules.cfg"), {{root}}, &staged, &err)) << err;
    EXPECT_EQ(std::string(staged.folder), folder);
    previews = run_previews(staged.program, "21", 1);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].text, c.preview);
    EXPECT_FALSE(fs::exists(planted_mark)) << "the planted program ran";
    unstage_program(&staged);
    fs::remove_all(root);
  }
}

// An entry's name is its key's 16 lower-case hexadecimal digits, leading
// zeroes kept: the same want names the same entry in every build, so that
// entries made by one are found by the next (and tidied, which takes only
// names of that form for entries).
TEST(EntryKey, IsTheSameSixteenDigitsInEveryBuild) {
  const std::string carried = "copy";
  struct Case {
    const char* rule_path;
    const std::string* rule_text;
    const char* key;
  } cases[] = {
      {"/rules/0.cfg", nullptr, "8910fe7f9de1f209"},
      {"/rules/131.cfg", nullptr, "02817ce309573850"},
      {"/rules/592.cfg", nullptr, "00ad51795b2a996f"},
      {"/rules/0.cfg", &carried, "fe3c38dda20dbbf2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule_path);
    EntryWant want;
    want.program_name = "vizuzi";
    want.rule_name = "vizuzi.cfg";
    want.rule_path = c.rule_path;
    want.rule_text = c.rule_text;
    if (!c.rule_text) {
      want.program.st_dev = 1, want.program.st_ino = 2, want.program.st_size = 3, want.program.st_mtim = {4, 5};
      want.rules.st_dev = 6, want.rules.st_ino = 7, want.rules.st_size = 8, want.rules.st_mtim = {9, 10};
    }
    EXPECT_EQ(entry_key(want), c.key);
  }
}

}  // namespace
