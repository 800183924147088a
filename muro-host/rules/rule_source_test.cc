#include "muro-host/rules/rule_source.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rules/table.h"
#include "testing/run_program.h"

namespace {

namespace fs = std::filesystem;

// A program (any file will do: nothing runs it) in bin/, a rule file beside
// it, and an empty configuration folder.
struct Layout {
  Layout() {
    fs::create_directories(dir.file("bin"));
    fs::create_directories(dir.file("config"));
    write_file(program, "a program");
    write_file(beside, "beside\t*2\n");
  }
  std::string own_rules() const { return dir.file("config/vizuzi/vizuzi.cfg"); }
  void write_own_rules() const {
    fs::create_directories(dir.file("config/vizuzi"));
    write_file(own_rules(), "mine\t*3\n");
  }
  TempDir dir;
  std::string program = dir.file("bin/vizuzi");
  std::string beside = dir.file("bin/vizuzi.cfg");
  UserFolders folders{dir.file("config"), dir.file("home")};
};

bool one_line(const std::string& text) { return !text.empty() && text.find('\n') == std::string::npos; }

TEST(RuleSource, PerUserPathFollowsTheXdgRules) {
  struct Case {
    UserFolders folders;
    std::string path;
  } cases[] = {
      {{"/x", "/h"}, "/x/vizuzi/vizuzi.cfg"},
      {{"", "/h"}, "/h/.config/vizuzi/vizuzi.cfg"},
      {{"relative", "/h"}, "/h/.config/vizuzi/vizuzi.cfg"},
      {{"/x", ""}, "/x/vizuzi/vizuzi.cfg"},
      {{"", ""}, ""},
      {{"relative", "home"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("XDG_CONFIG_HOME=" + c.folders.xdg_config_home + " HOME=" + c.folders.home);
    EXPECT_EQ(per_user_rule_path(c.folders), c.path);
  }
}

TEST(RuleSource, GivenFileWinsOverTheUsersOwnAndTheOneBesideTheProgram) {
  Layout l;
  l.write_own_rules();
  const std::string given = l.dir.file("notes.cfg");
  write_file(given, "");  // an empty rule file is still a rule file
  RuleSource source;
  std::string err;
  ASSERT_TRUE(find_rule_source(given.c_str(), l.folders, l.program, &source, &err)) << err;
  EXPECT_EQ(source.origin, RULES_GIVEN);
  EXPECT_EQ(source.path, given);
  EXPECT_TRUE(source.present);
  EXPECT_EQ(source.description, "rules from " + given + " (given with --rules)");
}

TEST(RuleSource, GivenFileThatIsNoRuleFileIsRefusedInOneLine) {
  Layout l;
  fs::create_directories(l.dir.file("folder"));
  fs::create_symlink(l.dir.file("gone.cfg"), l.dir.file("dangling.cfg"));
  ASSERT_EQ(mkfifo(l.dir.file("pipe.cfg").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string problem;
  } cases[] = {
      {l.dir.file("missing.cfg"), "no such file"},
      {l.dir.file("dangling.cfg"), "no such file"},
      {l.program + "/x.cfg", "no such file"},  // a file where a folder should be
      {"", "no such file"},
      {l.dir.file("folder"), "is a folder"},
      {l.dir.file("pipe.cfg"), "is not a regular file"},  // opened without waiting for a writer
      {"/dev/zero", "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string err;
    RuleSource source;
    EXPECT_FALSE(check_given_rule_file(c.path, &err));
    EXPECT_EQ(err, "--rules " + c.path + ": " + c.problem + "; give the path of a rule file");
    std::string run_err;
    EXPECT_FALSE(find_rule_source(c.path.c_str(), l.folders, l.program, &source, &run_err));
    EXPECT_EQ(run_err, err);
  }
}

TEST(RuleSource, UnreadableGivenFileIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  Layout l;
  const std::string locked = l.dir.file("locked.cfg");
  write_file(locked, "x\t*2\n");
  chmod(locked.c_str(), 0);
  std::string err;
  EXPECT_FALSE(check_given_rule_file(locked, &err));
  EXPECT_EQ(err, "--rules " + locked + ": cannot be read (Permission denied); give the path of a rule file");
}

TEST(RuleSource, UsersOwnFileIsUsedWhereItExists) {
  Layout l;
  l.write_own_rules();
  RuleSource source;
  std::string err;
  ASSERT_TRUE(find_rule_source(nullptr, l.folders, l.program, &source, &err)) << err;
  EXPECT_EQ(source.origin, RULES_PER_USER);
  EXPECT_EQ(source.path, l.own_rules());
  EXPECT_EQ(source.description, "rules from " + l.own_rules() + " (your own; --rules FILE uses another)");

  // Under $HOME/.config when XDG_CONFIG_HOME is relative.
  UserFolders relative{"config", l.dir.path};
  fs::rename(l.dir.file("config"), l.dir.file(".config"));
  ASSERT_TRUE(find_rule_source(nullptr, relative, l.program, &source, &err)) << err;
  EXPECT_EQ(source.origin, RULES_PER_USER);
  EXPECT_EQ(source.path, l.dir.file(".config/vizuzi/vizuzi.cfg"));
}

TEST(RuleSource, WithoutTheUsersOwnFileTheOneBesideTheProgramIsUsed) {
  Layout l;
  RuleSource source;
  std::string err;
  ASSERT_TRUE(find_rule_source(nullptr, l.folders, l.program, &source, &err)) << err;
  EXPECT_EQ(source.origin, RULES_BESIDE_PROGRAM);
  EXPECT_EQ(source.path, fs::canonical(l.beside).string());
  EXPECT_TRUE(source.present);
  EXPECT_EQ(source.description, "rules from " + source.path + " (beside vizuzi; your own go in " + l.own_rules() + ")");

  fs::remove(l.beside);
  ASSERT_TRUE(find_rule_source(nullptr, UserFolders{}, l.program, &source, &err)) << err;
  EXPECT_FALSE(source.present);
  EXPECT_EQ(source.description, "no rules: none at " + source.path + " beside vizuzi");
}

TEST(RuleSource, BrokenOwnFileIsReportedNotPassedOver) {
  Layout l;
  fs::create_directories(l.dir.file("config/vizuzi"));
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
    std::string problem;
  } cases[] = {
      {"a folder", [](const std::string& p) { fs::create_directories(p); }, "is a folder"},
      {"a dangling link", [](const std::string& p) { fs::create_symlink(p + ".gone", p); }, "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(l.own_rules());
    RuleSource source;
    std::string err;
    EXPECT_FALSE(find_rule_source(nullptr, l.folders, l.program, &source, &err));
    EXPECT_EQ(err, "your own rule file " + l.own_rules() + ": " + c.problem +
                       "; put a rule file there, or give --rules FILE");
    fs::remove_all(l.own_rules());
  }
}

// The user's own folder as its owner, who is not root, sees it: one that
// they may not search hides whatever is in it, and is reported rather than
// taken for "no file of their own" (which would quietly use the bundled
// rules); a file where the folder should be does mean that there is none.
TEST(RuleSource, OwnFolderThatItsOwnerMayNotSearchIsReported) {
  struct Case {
    const char* name;
    void (*make)(const std::string& folder);
    int status;
    std::string err;  // after "muro-host: "; "" for the bundled rules' line
  } cases[] = {
      {"a folder of mode 000",
       [](const std::string& f) {
         fs::create_directories(f);
         write_file(f + "/vizuzi.cfg", "mine\t*3\n");
         chmod(f.c_str(), 0);
       },
       2, "your own rule file CONFIG/vizuzi/vizuzi.cfg: cannot be read (Permission denied); put a rule "
          "file there, or give --rules FILE"},
      {"a file in the folder's place", [](const std::string& f) { write_file(f, "not a folder"); }, 0, ""},
  };
  const bool root = geteuid() == 0;
  const passwd* nobody = getpwnam("nobody");
  ASSERT_TRUE(!root || nobody);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string config = dir.file("config");
    fs::create_directories(config);
    c.make(config + "/vizuzi");
    std::vector<std::string> argv;
    if (root) {
      // The folders are the user's own, as a home folder is.
      for (const std::string& path : {dir.path, config, config + "/vizuzi"})
        ASSERT_EQ(lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << path;
      argv = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    }
    argv.insert(argv.end(), {bin_dir() + "/muro-host", "--list"});
    RunResult r = run_program(argv, "", {"XDG_CONFIG_HOME=" + config, "HOME=" + dir.path});
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.err.empty()) {
      EXPECT_EQ(r.err.rfind("muro-host: rules from " + fs::canonical(bin_dir()).string() + "/vizuzi.cfg", 0), 0u)
          << r.err;
    } else {
      std::string expected = c.err;
      expected.replace(expected.find("CONFIG"), 6, config);
      EXPECT_EQ(r.err, "muro-host: " + expected + "\n");
      EXPECT_EQ(r.out, "");
    }
    chmod((config + "/vizuzi").c_str(), 0700);  // so that the folder can go
  }
}

// The file found beside a program is the one vizuzi's own loader reads.
TEST(RuleSource, BesideTheProgramAgreesWithVizuzisLoader) {
  struct Case {
    const char* program;
    std::vector<std::string> files;  // beside it; a name ending in '/' is a folder
    std::string expected;            // the file used; "" when none is read
  } cases[] = {
      {"vizuzi", {"vizuzi.cfg"}, "vizuzi.cfg"},
      {"vizuzi", {"vizuzi.CFG"}, "vizuzi.CFG"},
      {"vizuzi", {"vizuzi.cfg", "vizuzi.CFG"}, "vizuzi.cfg"},
      {"vizuzi", {}, ""},
      {"CONV.EXE", {"CONV.CFG"}, "CONV.CFG"},
      {"CONV.EXE", {"CONV.cfg", "CONV.CFG"}, "CONV.cfg"},
      {"CONV.EXE", {"CONV.EXE.cfg"}, ""},
      {"CONV.EXE", {"CONV.cfg/", "CONV.CFG"}, ""},  // a folder in the first name's place is not passed over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " beside " + std::to_string(c.files.size()) + " files");
    TempDir dir;
    const std::string program = dir.file(c.program);
    write_file(program, "a program");
    for (const std::string& f : c.files) {
      if (f.back() == '/') fs::create_directories(dir.file(f));
      else write_file(dir.file(f), "rule\t*2\n");
    }
    std::string path, err;
    bool present = false;
    ASSERT_TRUE(rule_file_beside(program, &path, &present, &err)) << err;
    EXPECT_EQ(present, !c.expected.empty());
    if (present) {
      EXPECT_EQ(path, fs::canonical(dir.file(c.expected)).string());
    }

    int16_t loaded = load_table_from(fs::canonical(program).c_str());
    EXPECT_EQ(loaded == 0, present);
    if (loaded == 0) {
      EXPECT_EQ(std::string(table_path), path);
    }
    free_table();
    conversion_table.entry_count = 0;
  }
}

TEST(RuleSource, ProgramsLinksAreResolvedAsTheKernelResolvesThem) {
  Layout l;
  // A link to the program in a folder with a rule file of its own: the
  // running program is the file the link leads to, and so are its rules.
  fs::create_directories(l.dir.file("elsewhere"));
  fs::create_symlink(l.program, l.dir.file("elsewhere/vizuzi"));
  write_file(l.dir.file("elsewhere/vizuzi.cfg"), "ignored\t*5\n");
  std::string path, err;
  bool present = false;
  ASSERT_TRUE(rule_file_beside(l.dir.file("elsewhere/vizuzi"), &path, &present, &err)) << err;
  EXPECT_EQ(path, fs::canonical(l.beside).string());
  EXPECT_TRUE(present);
}

TEST(RuleSource, MissingProgramIsOneLine) {
  Layout l;
  const std::string missing = l.dir.file("bin/nothing");
  RuleSource source;
  std::string err;
  EXPECT_FALSE(find_rule_source(nullptr, l.folders, missing, &source, &err));
  EXPECT_EQ(err, missing + ": no such program; give --program PATH");
  EXPECT_TRUE(one_line(err));
}

}  // namespace
