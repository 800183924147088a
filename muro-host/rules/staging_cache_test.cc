// The staging cache from the outside: the real muro-host running the real
// vizuzi with --rules, run after run and many at once, in a staging root of
// the test's own, with cache folders planted by others and builds cut
// short by a kill.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/staging_root.h"

namespace {

namespace fs = std::filesystem;

std::string host() { return bin_dir() + "/muro-host"; }
std::string vizuzi() { return bin_dir() + "/vizuzi"; }

// "cm → inch" and "インチ" in Shift-JIS.
const std::string SJIS_ARROW = "\x81\xA8";
const std::string SJIS_INCH = "\x83\x43\x83\x93\x83\x60";

struct stat stat_of(const std::string& path) {
  struct stat info = {};
  lstat(path.c_str(), &info);
  return info;
}

// Moves the modification time of `path` `seconds` away.
void shift_time(const std::string& path, int seconds) {
  struct stat info = stat_of(path);
  timespec times[2] = {info.st_atim, info.st_mtim};
  times[0].tv_sec += seconds;
  times[1].tv_sec += seconds;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A staging root of the test's own (TMPDIR, with XDG_RUNTIME_DIR unset)
// and no user's own rules; every test leaves nothing in the root but whole
// entries of the cache.
struct StagingCache : ::testing::Test {
  void SetUp() override {
    fs::create_directory(stage());
    env = {"TMPDIR=" + stage(), "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME=" + dir.file("config"), "LC_ALL=C.UTF-8"};
  }
  void TearDown() override { EXPECT_EQ(staging_leftovers(stage()), std::set<std::string>{}); }
  std::string stage() const { return dir.file("stage"); }
  std::string rules(const std::string& name, const std::string& contents) {
    write_file(dir.file(name), contents);
    return dir.file(name);
  }
  // A filter run with rule 1 of `rule_file`, in staging root `root`.
  RunResult convert(const std::string& rule_file, const std::string& text, const std::string& root = "",
                    const std::string& program = "") {
    std::vector<std::string> all = env;
    if (!root.empty()) all.push_back("TMPDIR=" + root);
    std::vector<std::string> args = {host(), "--rules", rule_file, "--pick", "1", "-"};
    if (!program.empty()) args.insert(args.begin() + 1, {"--program", program});
    return run_program(args, text, all);
  }
  // Each entry's folder and program, by their inodes, and the cache
  // folder's own time: what a run that makes or removes anything changes.
  std::map<std::string, std::pair<ino_t, ino_t>> cache_state() const {
    std::map<std::string, std::pair<ino_t, ino_t>> state;
    const std::string cache = stage() + "/vizuzi";
    for (const std::string& entry : staging_entries(stage()))
      for (const std::string& name : names_in(cache + "/" + entry))
        if (!name.ends_with(".cfg"))
          state[entry] = {stat_of(cache + "/" + entry).st_ino, stat_of(cache + "/" + entry + "/" + name).st_ino};
    struct stat info = stat_of(cache);
    state["cache folder's time"] = {static_cast<ino_t>(info.st_mtim.tv_sec), static_cast<ino_t>(info.st_mtim.tv_nsec)};
    return state;
  }

  TempDir dir;
  std::vector<std::string> env;
};

// A second run with the same rules starts the program from the entry the
// first made, and makes nothing; once the rule file changes (here to
// contents of the same size) the next run reads the new rules, through an
// entry of its own: the link to the file, and the copy carried over into
// the text's encoding alike.
TEST_F(StagingCache, ASecondRunReusesItsEntryAndAChangedRuleFileIsReadByTheNext) {
  struct Case {
    const char* name;
    std::string contents, changed;
    std::string text, out, changed_out;
  } cases[] = {
      {"a link to the rule file", "double\t*2\t%g\n", "triple\t*3\t%g\n", "21\n", "42\n", "63\n"},
      {"a Shift-JIS rule file carried over into a UTF-8 text",
       "cm " + SJIS_ARROW + " inch\t/2.54\t%.2f " + SJIS_INCH + "\n",
       "cm " + SJIS_ARROW + " inch\t/2.00\t%.2f " + SJIS_INCH + "\n", "長さ\n254\n", "長さ\n100.00 インチ\n",
       "長さ\n127.00 インチ\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = rules("rules" + std::to_string(++n) + ".cfg", c.contents);
    const std::size_t entries_before = staging_entries(stage()).size();
    RunResult r = convert(file, c.text);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    const auto first = cache_state();
    EXPECT_GT(staging_entries(stage()).size(), entries_before) << "nothing kept";
    r = convert(file, c.text);
    EXPECT_EQ(r.out, c.out) << r.err;
    EXPECT_EQ(cache_state(), first) << "the second run made something";

    write_file(file, c.changed);
    shift_time(file, 5);  // however coarse the file system's clock
    r = convert(file, c.text);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.changed_out);
    EXPECT_GT(staging_entries(stage()).size(), first.size() - 1) << "no entry of its own";
  }
}

// Many runs at once, with rule files that need more entries than the cache
// keeps, half of them carried over: each gives its own rules' output, and
// none leaves a folder behind (the fixture checks).
TEST_F(StagingCache, ManyRunsAtOnceAllConvertAndLeaveNoTemporaryFolder) {
  constexpr int FILES = 6, RUNS = 24;
  std::vector<std::string> outs;
  for (int k = 0; k < FILES; ++k) {
    if (k % 2 == 0) {
      rules("r" + std::to_string(k) + ".cfg", "times\t*" + std::to_string(k + 2) + "\t%g\n");
      outs.push_back("長さ\n" + std::to_string(254 * (k + 2)) + "\n");
    } else {
      rules("r" + std::to_string(k) + ".cfg",
            "cm " + SJIS_ARROW + " inch\t/" + std::to_string(k + 1) + "\t%.2f " + SJIS_INCH + "\n");
      char value[32];
      std::snprintf(value, sizeof value, "%.2f", 254.0 / (k + 1));
      outs.push_back("長さ\n" + std::string(value) + " インチ\n");
    }
  }
  write_file(dir.file("text"), "長さ\n254\n");
  RunResult r = run_program({"/bin/sh", "-c",
                             "i=0; while [ $i -lt " + std::to_string(RUNS) +
                                 " ]; do \"$0\" --rules \"$1/r$((i % " + std::to_string(FILES) +
                                 ")).cfg\" --pick 1 - <\"$1/text\" >\"$1/out$i\" 2>\"$1/err$i\" & i=$((i + 1)); "
                                 "done; wait",
                             host(), dir.path},
                            "", env);
  ASSERT_EQ(r.status, 0) << r.err;
  for (int i = 0; i < RUNS; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    EXPECT_EQ(read_file(dir.file("out" + std::to_string(i))), outs[i % FILES]);
    EXPECT_EQ(read_file(dir.file("err" + std::to_string(i))), "");
  }
}

constexpr uid_t NOBODY = 65534;

// A `vizuzi` in the staging root that is not a folder only we can change
// (another user's, a symbolic link, one open to others) is never used,
// though it holds what looks like the very entry the run wants: the run
// stages in a folder of its own, says nothing, and takes it away after.
TEST_F(StagingCache, ACacheFolderPlantedInTheRootIsNeverUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a folder to another user";
  const std::string file = rules("rules.cfg", "double\t*2\t%g\n");
  // The entry's name, from a run in a root of its own.
  const std::string learn = dir.file("learn");
  fs::create_directory(learn);
  ASSERT_EQ(convert(file, "21\n", learn).out, "42\n");
  ASSERT_EQ(staging_entries(learn).size(), 1u);
  const std::string key = *staging_entries(learn).begin();
  // The bait: a program of vizuzi's size, mode and time, beside the link
  // to the rule file, that marks that it ran.
  const std::string mark = dir.file("planted-ran");
  const struct stat real = stat_of(vizuzi());
  std::string bait = "#!/bin/sh\ntouch '" + mark + "'\nexit 2\n";
  while (bait.size() < static_cast<std::size_t>(real.st_size)) bait += bait.size() % 64 ? '#' : '\n';
  bait.resize(static_cast<std::size_t>(real.st_size), '\n');

  struct Case {
    const char* name;
    std::string how;  // shell commands run in the root, on the planted folder "held"
  } cases[] = {
      {"another user's", "mv held vizuzi && chown -R nobody vizuzi"},
      {"a symbolic link", "ln -s held vizuzi"},
      {"open to others", "mv held vizuzi && chmod 0777 vizuzi"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = dir.file("planted" + std::to_string(++n));
    const std::string entry = root + "/held/" + key;
    fs::create_directories(entry);
    ASSERT_EQ(chmod((root + "/held").c_str(), 0700), 0);
    write_file(entry + "/vizuzi", bait);
    ASSERT_EQ(chmod((entry + "/vizuzi").c_str(), real.st_mode & 0777), 0);
    timespec times[2] = {real.st_atim, real.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, (entry + "/vizuzi").c_str(), times, 0), 0);
    fs::create_symlink(file, entry + "/vizuzi.cfg");
    ASSERT_EQ(run_program({"/bin/sh", "-c", "cd \"$0\" && " + c.how, root}).status, 0);
    ASSERT_NE(stat_of(root + "/vizuzi").st_uid == NOBODY, std::string(c.name) != "another user's");
    const std::set<std::string> planted = names_in(root);

    RunResult r = convert(file, "21\n", root);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "42\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(mark)) << "the planted program ran";
    EXPECT_EQ(names_in(root), planted) << "left behind, or the planted folder taken away";
    EXPECT_EQ(read_file(root + "/vizuzi/" + key + "/vizuzi"), bait);
  }
}

// A run killed while it copies the program into the cache leaves only its
// temporary folder, never a half-made entry under a key; the next run
// neither uses that folder nor trips over it, and once it is a minute old
// a run that makes an entry removes it, unless a run still holds it.
TEST_F(StagingCache, ARunKilledWhileBuildingLeavesNothingHalfMadeUnderAKey) {
  const std::string parent = other_file_system_folder();
  if (parent.empty()) GTEST_SKIP() << "no folder whose programs run on another file system than the programs'";
  TempDir root_dir(parent);
  const std::string root = root_dir.file("root");
  fs::create_directory(root);
  // A program that takes a while to copy: a script that runs a vizuzi with
  // the same rules beside it, and a long tail that it never reads.
  const std::string contents = "double\t*2\t%g\n";
  const std::string file = rules("rules.cfg", contents);
  fs::create_directories(dir.file("bin"));
  fs::copy_file(vizuzi(), dir.file("bin/vizuzi"));
  write_file(dir.file("bin/vizuzi.cfg"), contents);
  fs::create_directories(dir.file("big"));
  const std::string big = dir.file("big/vizuzi");
  std::string script = "#!/bin/sh\nexec '" + dir.file("bin/vizuzi") + "'\n";
  script += std::string(64 << 20, '#');
  write_file(big, script);
  ASSERT_EQ(chmod(big.c_str(), 0755), 0);
  write_file(dir.file("text"), "21\n");

  std::vector<std::string> all = env;
  all.push_back("TMPDIR=" + root);
  pid_t pid = start_program({host(), "--program", big, "--rules", file, "--pick", "1", "-"}, dir.file("text"),
                            dir.file("out"), dir.file("out"), all);
  ASSERT_GT(pid, 0);
  bool caught = false;
  int status = 0;
  while (!caught && waitpid(pid, &status, WNOHANG) == 0) {
    for (const std::string& left : staging_leftovers(root)) {
      const std::string copy = root + "/" + left + "/vizuzi";
      if (left.starts_with("vizuzi/tmp-") && stat_of(copy).st_size > 0) {
        kill(pid, SIGKILL);
        caught = true;
      }
    }
  }
  if (caught) waitpid(pid, &status, 0);
  ASSERT_TRUE(caught) << "no temporary folder was seen while the program was copied";
  const std::set<std::string> killed = staging_leftovers(root);
  ASSERT_EQ(killed.size(), 1u);
  EXPECT_TRUE(killed.begin()->starts_with("vizuzi/tmp-")) << *killed.begin();
  EXPECT_EQ(staging_entries(root), std::set<std::string>{}) << "an entry under a key";
  const std::string leftover = root + "/" + *killed.begin();

  // The next run builds its own entry, and a young leftover stays: it
  // could be a build under way.
  RunResult r = convert(file, "21\n", root, big);
  EXPECT_EQ(r.out, "42\n") << r.err;
  EXPECT_EQ(staging_entries(root).size(), 1u);
  EXPECT_EQ(staging_leftovers(root), killed);

  // Older than a minute, it goes with the next entry made, unless a run
  // holds it.
  const std::string held = root + "/vizuzi/tmp-heldXX";
  fs::create_directory(held);
  int held_fd = open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(held_fd, LOCK_SH), 0);
  age_staging_cache(root, 120);
  r = convert(rules("other.cfg", "triple\t*3\t%g\n"), "21\n", root);
  EXPECT_EQ(r.out, "63\n") << r.err;
  EXPECT_EQ(staging_leftovers(root), std::set<std::string>{"vizuzi/tmp-heldXX"});
  close(held_fd);
  r = convert(rules("third.cfg", "half\t/2\t%g\n"), "21\n", root);
  EXPECT_EQ(r.out, "10.5\n") << r.err;
  EXPECT_EQ(staging_leftovers(root), std::set<std::string>{});
  EXPECT_FALSE(fs::exists(leftover));
}

}  // namespace
