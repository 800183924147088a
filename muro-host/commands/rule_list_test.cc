// muro-host --list --sample, end to end: each rule's result on the line
// comes from the real vizuzi, reading the rule file the list shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/editor_session.h"
#include "testing/staging_root.h"

namespace {

std::string host() { return bin_dir() + "/muro-host"; }

// No user's own rules take part, and a staged program goes to a folder of
// the test's own.
std::vector<std::string> quiet_env(const TempDir& dir) {
  return {"XDG_CONFIG_HOME=" + dir.file("config"), "TMPDIR=" + dir.path, "XDG_RUNTIME_DIR", "LC_ALL=C"};
}

// Shift-JIS labels and formats; a tab and a backslash inside fields.
struct ListSample : ::testing::Test {
  void SetUp() override {
    session.set_rules(
        "cm \x81\xA8 inch\t/2.54\t%.2f in\n"
        "by zero\t/0\t%.2f\n"
        "tax\t*1.1\t%.0f\x89\x7E\n"            // %.0f円
        "back\\slash\t=\t%.1f\tafter a tab\n");
  }
  RunResult list(const std::string& sample) {
    return run_program({host(), "--quiet", "--program", session.program, "--list", "--sample", sample}, "",
                       quiet_env(session.dir));
  }
  // A program named "wrapper" beside the copied vizuzi, reading its rules,
  // that runs `script`.
  std::string wrapper(const std::string& script, mode_t mode = 0755) {
    std::string path = session.dir.file("wrapper");
    write_file(path, "#!/bin/sh\n" + script + "\n");
    chmod(path.c_str(), mode);
    std::filesystem::copy_file(session.program + ".cfg", path + ".cfg",
                               std::filesystem::copy_options::overwrite_existing);
    return path;
  }
  EditorSession session;
};

const char* const FRONTS[] = {"1\tcm \xE2\x86\x92 inch\t/2.54\t%.2f in\t", "2\tby zero\t/0\t%.2f\t",
                              "3\ttax\t*1.1\t%.0f円\t", "4\tback\\\\slash\t=\t%.1f\\tafter a tab\t"};

TEST_F(ListSample, EachRulesResultIsOneMoreField) {
  struct Case {
    const char* sample;
    const char* results[4];
  } cases[] = {
      {"120", {"47.24 in", "Divide by 0", "132円", "120.0\\tafter a tab"}},
      {"  -1,250 cm", {"-492.13 in", "Divide by 0", "-1375円", "-1250.0\\tafter a tab"}},
      // Not numeric: the line itself, in UTF-8 as it came.
      {"合計 120", {"合計 120", "合計 120", "合計 120", "合計 120"}},
      {"", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    RunResult r = list(c.sample);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (int i = 0; i < 4; ++i) expected += std::string(FRONTS[i]) + c.results[i] + "\n";
    EXPECT_EQ(r.out, expected) << '"' << c.sample << '"';
    EXPECT_EQ(r.err, "");
  }
}

// A run that gives no result leaves the result field empty and says how it
// failed in a sixth field, which no result fills; standard error names the
// rules and the reason in one line. The list itself stands: status 0.
TEST_F(ListSample, ARunThatFailsIsAFieldOfItsOwnAndALine) {
  struct Case {
    std::string script;
    mode_t mode;
    const char* word;
    std::string says;
  } cases[] = {
      {"kill -SEGV $$", 0755, "failed: killed by SIGSEGV", "wrapper was killed by signal 11 (Segmentation fault)"},
      {"exit 1", 0755, "failed: status 1", "wrapper ended with status 1"},
      {"exec yes", 0755, "failed: too much output", "wrapper wrote more than 4096 bytes of output; ended it"},
      {"exec '" + session.program + "'", 0644, "failed: cannot start",
       "cannot start " + session.dir.file("wrapper") + ": Permission denied"},
  };
  for (const Case& c : cases) {
    std::string program = wrapper(c.script, c.mode);
    RunResult r = run_program({host(), "--quiet", "--program", program, "--list", "--sample", "120"}, "",
                              quiet_env(session.dir));
    EXPECT_EQ(r.status, 0) << c.script << ": " << r.err;
    std::string expected;
    for (const char* front : FRONTS) expected += std::string(front) + "\t" + c.word + "\n";
    EXPECT_EQ(r.out, expected) << c.script;
    EXPECT_EQ(r.err, "muro-host: the previews of rules 1 to 4 failed: " + c.says + "\n") << c.script;
  }

  // Only the rules whose runs fail: with the fault line hidden, the rule
  // that faults ends with the fault's status and nothing to show for it,
  // and the others keep their results.
  std::string program = wrapper("exec '" + session.program + "' 2>/dev/null");
  RunResult r = run_program({host(), "--quiet", "--program", program, "--list", "--sample", "120"}, "",
                            quiet_env(session.dir));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(FRONTS[0]) + "47.24 in\n" + FRONTS[1] + "\tfailed: status 3\n" + FRONTS[2] +
                       "132円\n" + FRONTS[3] + "120.0\\tafter a tab\n");
  EXPECT_EQ(r.err, "muro-host: the preview of rule 2 failed: wrapper ended with status 3 without a fault line\n");
}

// A program that cannot start from a folder mounted noexec: the line says
// so and what to do. Where the staging folder would be on such a mount
// (/tmp, in a mount namespace of its own, when nothing else is set), the
// list is refused before anything is staged, saying what to set.
TEST_F(ListSample, AProgramInAFolderMountedNoexecSaysWhereToRunIt) {
  NoexecFolder noexec;
  if (!noexec.mounted) GTEST_SKIP() << "cannot mount a tmpfs noexec here (not root?)";
  std::string program = session.copy_into(noexec.dir.path);
  RunResult r = run_program({host(), "--quiet", "--program", program, "--list", "--sample", "120"}, "",
                            quiet_env(session.dir));
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (const char* front : FRONTS) expected += std::string(front) + "\tfailed: cannot start\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "muro-host: the previews of rules 1 to 4 failed: cannot start " + program +
                       ": Permission denied (" + noexec.dir.path +
                       " is on a file system mounted noexec); put the program in a folder whose programs can run\n");

  TempDir mine;
  write_file(mine.file("mine.cfg"), "half\t/2\t%g\n");
  ProgramsOutsideTmp programs;
  r = run_program({"/usr/bin/unshare", "--mount", "/bin/sh", "-c",
                   "mount --make-rprivate / && mount --bind /tmp /tmp && mount -o remount,bind,noexec /tmp && "
                   "exec \"$@\"",
                   "sh", programs.host, "--quiet", "--program", session.program, "--rules", mine.file("mine.cfg"), "--list",
                   "--sample", "120"},
                  "", {"XDG_CONFIG_HOME=" + mine.file("config"), "TMPDIR", "XDG_RUNTIME_DIR", "LC_ALL=C"});
  if (r.status == 127 || r.err.find("mount") == 0 || r.err.find("unshare") == 0)
    GTEST_SKIP() << "no mount namespace of its own here: " << r.err;
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "muro-host: no folder to stage vizuzi in: /tmp: mounted noexec; set TMPDIR to a folder whose "
                   "programs can run\n");
}

// --sample-from: the line comes from a text, chosen as the pick-list of a
// run with the same cursor and block chooses it, and the list says which
// line that is before the rules.
TEST_F(ListSample, TheSampleLineOfATextIsTheOneThePickListWouldPreview) {
  // Shift-JIS text around the numeric lines, as a run would get it.
  const std::string text = "\x8C\xA9\x90\xCF\n120\n  -1,250 cm\nnote\n25.4 \x89\x7E\n";
  struct Case {
    std::vector<std::string> options;
    int line;
    const char* results[4];  // nullptr: none, the list has no results
  } cases[] = {
      // The cursor's line when it is numeric, else the first numeric line.
      {{}, 2, {"47.24 in", "Divide by 0", "132円", "120.0\\tafter a tab"}},
      {{"--cursor", "3"}, 3, {"-492.13 in", "Divide by 0", "-1375円", "-1250.0\\tafter a tab"}},
      {{"--cursor", "4"}, 2, {"47.24 in", "Divide by 0", "132円", "120.0\\tafter a tab"}},
      // A block: the cursor counts only inside it; its ends in either order.
      {{"--cursor", "2", "--block", "5:3"}, 3, {"-492.13 in", "Divide by 0", "-1375円", "-1250.0\\tafter a tab"}},
      {{"--cursor", "4", "--block", "5:1", "--block-follows-cursor"}, 5,
       {"10.00 in", "Divide by 0", "28円", "25.4\\tafter a tab"}},
      // No numeric line there: no sample, and the rules as --list alone gives them.
      {{"--block", "4:4"}, 0, {nullptr}},
      {{"--block", "4:90"}, 5, {"10.00 in", "Divide by 0", "28円", "25.4\\tafter a tab"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {host(), "--quiet", "--program", session.program, "--list", "--sample-from", "-"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    RunResult r = run_program(argv, text, quiet_env(session.dir));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = "sample\t" + std::to_string(c.line) + "\n";
    for (int i = 0; i < 4; ++i) {
      std::string front = FRONTS[i];
      expected += c.results[0] ? front + c.results[i] + "\n" : front.substr(0, front.size() - 1) + "\n";
    }
    EXPECT_EQ(r.out, expected) << testing::PrintToString(c.options);
    EXPECT_EQ(r.err, "");
  }

  // A file is read as well as standard input.
  write_file(session.text_path, "title\n  3,000 cm\n");
  RunResult r = run_program({host(), "--quiet", "--program", session.program, "--list", "--sample-from",
                             session.text_path},
                            "", quiet_env(session.dir));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with(std::string("sample\t2\n") + FRONTS[0] + "1181.10 in\n")) << r.out;
}

// A text that a run would refuse is refused the same way, in one line,
// and nothing is listed: the run could not use the rule picked from it.
TEST_F(ListSample, ATextThatARunRefusesIsRefusedBeforeTheList) {
  struct Case {
    std::string input;
    std::string source;
    std::string says;
  } cases[] = {
      {"12\n" + std::string(2048, '7') + "\n", "-",
       "standard input:2: line of 2048 bytes is too long (the editor holds at most 2047 bytes a line)"},
      {std::string("12\n4\0\n", 6), "-", "standard input:2: "},
      {"1\r2\n", "-", "standard input:1: holds a lone CR among LF line breaks"},
      {"", session.dir.file("missing.txt"), session.dir.file("missing.txt") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    RunResult r = run_program({host(), "--quiet", "--program", session.program, "--list", "--sample-from", c.source},
                              c.input, quiet_env(session.dir));
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_EQ(r.out, "") << c.says;
    EXPECT_TRUE(one_host_line(r.err)) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // The longest line a run takes is taken: the result comes from it.
  std::string longest = "5" + std::string(2046, ' ');
  RunResult r = run_program({host(), "--quiet", "--program", session.program, "--list", "--sample-from", "-"},
                            "x\n" + longest + "\n", quiet_env(session.dir));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with(std::string("sample\t2\n") + FRONTS[0] + "1.97 in\n")) << r.out;
}

// With --rules the results come from the program staged beside that file,
// and nothing staged is left behind.
TEST_F(ListSample, TheResultsFollowTheRuleFileGiven) {
  TempDir other;
  write_file(other.file("mine.cfg"), "half\t/2\t%g\n");
  TempDir stage;
  std::vector<std::string> env = quiet_env(other);
  env[1] = "TMPDIR=" + stage.path;
  RunResult r = run_program({host(), "--program", session.program, "--rules", other.file("mine.cfg"), "--list",
                             "--sample", "  3,000 cm"},
                            "", env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\thalf\t/2\t%g\t1500\n");
  EXPECT_EQ(staging_leftovers(stage.path), std::set<std::string>{});
}

TEST_F(ListSample, ALineTheEditorCouldNotHoldIsRefused) {
  // The longest line there is: not numeric, so it comes back whole.
  RunResult r = list(std::string(2047, 'x'));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\t" + std::string(2047, 'x') + "\n"), std::string::npos) << r.out.size();

  struct Case {
    std::string sample;
    const char* says;
  } cases[] = {
      {std::string(2048, '7'), "--sample takes a line of at most 2047 bytes, not 2048"},
      {"12\n34", "--sample takes one line"},
      {"12\r", "--sample takes one line"},
  };
  for (const Case& c : cases) {
    r = list(c.sample);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(one_host_line(r.err)) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }

  r = run_program({host(), "--sample", "120", "notes.txt"}, "", quiet_env(session.dir));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(one_host_line(r.err)) << r.err;
  EXPECT_NE(r.err.find("--sample works only with --list"), std::string::npos) << r.err;
}

TEST_F(ListSample, WithoutARuleFileNothingIsRun) {
  TempDir empty;
  std::string program = empty.file("vizuzi");
  write_file(program, "");
  RunResult r = run_program({host(), "--program", program, "--list", "--sample", "120"}, "", quiet_env(empty));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(one_host_line(r.err)) << r.err;
  EXPECT_NE(r.err.find("no rule file"), std::string::npos) << r.err;
}

}  // namespace
