// A user's own rules, from the outside: the real muro-host running the real
// vizuzi beside it with --rules FILE or the per-user file, --list,
// --check-rules, --encoding, and the staged program that must never be left
// behind, whatever ends the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/staging_root.h"

namespace {

namespace fs = std::filesystem;

std::string host() { return bin_dir() + "/muro-host"; }

// "cm → inch" and the pick-list's title "換算ﾊﾟﾀｰﾝ" in both encodings.
const std::string SJIS_ARROW = "\x81\xA8";
const std::string SJIS_TITLE = "\x8A\xB7\x8E\x5A\xCA\xDF\xC0\xB0\xDD";
const std::string UTF8_TITLE = "換算ﾊﾟﾀｰﾝ";

// A folder for the rule files and texts of a test, a staging root of its
// own (TMPDIR, with XDG_RUNTIME_DIR unset), and an empty configuration
// folder, so that no user's own rules take part unless a test writes them.
struct RulesFixture : ::testing::Test {
  void SetUp() override {
    fs::create_directory(stage());
    env = {"TMPDIR=" + stage(), "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME=" + dir.file("config"), "LC_ALL=C.UTF-8"};
    bundled_before = read_file(bin_dir() + "/vizuzi.cfg");
    bin_before = names_in(bin_dir());
  }
  // Every run leaves nothing in the staging root but whole entries of its
  // cache, and the vizuzi beside muro-host, and its own rule file, as they
  // were.
  void TearDown() override {
    EXPECT_EQ(staging_leftovers(stage()), std::set<std::string>{});
    EXPECT_EQ(read_file(bin_dir() + "/vizuzi.cfg"), bundled_before);
    EXPECT_EQ(names_in(bin_dir()), bin_before);
  }
  std::string stage() const { return dir.file("stage"); }
  std::string rules(const std::string& name, const std::string& contents) {
    write_file(dir.file(name), contents);
    return dir.file(name);
  }
  RunResult host_run(std::vector<std::string> args, const std::string& input = "",
                     const std::vector<std::string>& more_env = {}) {
    args.insert(args.begin(), host());
    std::vector<std::string> all = env;
    all.insert(all.end(), more_env.begin(), more_env.end());
    return run_program(args, input, all);
  }
  // The same through `command` (e.g. setpriv and its options) before muro-host.
  RunResult host_run_as(std::vector<std::string> command, const std::vector<std::string>& args,
                        const std::string& input, const std::vector<std::string>& more_env) {
    command.push_back(host());
    command.insert(command.end(), args.begin(), args.end());
    std::vector<std::string> all = env;
    all.insert(all.end(), more_env.begin(), more_env.end());
    return run_program(command, input, all);
  }
  // The same in a mount namespace of its own, from the test's folder, after
  // the shell commands `mounts` ran there (so that a file system mounted
  // over /tmp leaves the test's folder as the current one). Status 99: the
  // mounts could not be made.
  RunResult host_run_with_mounts(const std::string& mounts, const std::vector<std::string>& args,
                                 const std::string& input, const std::vector<std::string>& more_env) {
    ProgramsOutsideTmp programs;
    std::vector<std::string> command = {"/usr/bin/unshare", "--mount", "/bin/sh", "-c",
                                        "cd \"$0\" && { " + mounts + "; } >/dev/null 2>&1 || exit 99; exec \"$@\"",
                                        dir.path, programs.host};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<std::string> all = env;
    all.insert(all.end(), more_env.begin(), more_env.end());
    return run_program(command, input, all);
  }

  TempDir dir;
  std::vector<std::string> env;
  std::string bundled_before;
  std::set<std::string> bin_before;
};

using RulesEndToEnd = RulesFixture;

// --list prints what the run then does, in UTF-8 whatever the file's
// encoding and the locale; the note on standard error names the file.
TEST_F(RulesEndToEnd, ListShowsEachRuleAsTheRunWithTheSameFileUsesIt) {
  struct Case {
    const char* name;
    std::string contents;
    std::string listed;
    std::string input, output;  // a filter run with rule 1
  } cases[] = {
      {"UTF-8", "; mine\ncm → inch\t/2.54\t%.2f インチ\ninch → cm\t*2.54\n",
       "1\tcm → inch\t/2.54\t%.2f インチ\n2\tinch → cm\t*2.54\t%f\n", "254\nnote\n", "100.00 インチ\nnote\n"},
      {"Shift-JIS", "cm " + SJIS_ARROW + " inch\t/2.54\t%.2f \x83\x43\x83\x93\x83\x60\n" + SJIS_TITLE + "\t=\n",
       "1\tcm → inch\t/2.54\t%.2f インチ\n2\t換算ﾊﾟﾀｰﾝ\t=\t%f\n", "254\n",
       "100.00 \x83\x43\x83\x93\x83\x60\n"},
      {"escapes, no tab, an empty label, tabs after the operation",
       "a\\b\t*1,000\t\t%.1f\tkg\nspaces  *2  %g\n\t*3\n",
       "1\ta\\\\b\t*1,000\t%.1f\\tkg\n2\tspaces  *2  %g\tspaces  *2  %g\t%f\n3\t\t*3\t%f\n", "2\n",
       "2000.0\tkg\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = rules("rules.cfg", c.contents);
    for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
      RunResult r = host_run({"--rules", file, "--list"}, "", {locale});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, c.listed) << locale;
      EXPECT_EQ(r.err, "muro-host: rules from " + file + " (given with --rules)\n");
    }
    // In the C locale a text of ASCII takes the rule file's encoding.
    RunResult r = host_run({"--rules", file, "--pick", "1", "-"}, c.input, {"LC_ALL=C"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.output);
  }

  // File mode, through a relative path, and an empty file: an empty list.
  std::string text = rules("text.txt", "254\n");
  RunResult r = run_program({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" --rules rules.cfg --pick 1 text.txt", "sh",
                             dir.path, host()},
                            "", env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(text), "254000.0\tkg\n");
  r = host_run({"--rules", rules("empty.cfg", ""), "--list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(RulesEndToEnd, TheUsersOwnFileIsUsedWhereItExists) {
  const std::string own = dir.file("config/vizuzi/vizuzi.cfg");
  // A vizuzi of the test's own, with rules beside it.
  fs::create_directory(dir.file("bin"));
  const std::string program = dir.file("bin/vizuzi");
  fs::copy_file(bin_dir() + "/vizuzi", program);
  write_file(program + ".cfg", "beside\t*2\t%g\n");
  RunResult r = host_run({"--program", program, "--list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\tbeside\t*2\t%g\n");
  EXPECT_EQ(r.err, "muro-host: rules from " + fs::canonical(program + ".cfg").string() +
                       " (beside vizuzi; your own go in " + own + ")\n");

  fs::create_directories(dir.file("config/vizuzi"));
  write_file(own, "mine\t*3\t%g\n");
  r = host_run({"--program", program, "--list"});
  EXPECT_EQ(r.out, "1\tmine\t*3\t%g\n");
  EXPECT_EQ(r.err, "muro-host: rules from " + own + " (your own; --rules FILE uses another)\n");
  r = host_run({"--pick", "1", "-"}, "5\n");
  EXPECT_EQ(r.out, "15\n") << r.err;
  r = host_run({"--help"});
  EXPECT_NE(r.out.find("In use: rules from " + own + " (your own"), std::string::npos) << r.out;
  // --rules wins over it.
  r = host_run({"--rules", rules("other.cfg", "other\t*4\t%g\n"), "--pick", "1", "-"}, "5\n");
  EXPECT_EQ(r.out, "20\n") << r.err;
  // Without XDG_CONFIG_HOME, the file under $HOME/.config.
  fs::create_directories(dir.file("home/.config/vizuzi"));
  write_file(dir.file("home/.config/vizuzi/vizuzi.cfg"), "home\t*5\t%g\n");
  r = host_run({"--pick", "1", "-"}, "5\n", {"XDG_CONFIG_HOME", "HOME=" + dir.file("home")});
  EXPECT_EQ(r.out, "25\n") << r.err;

  // Something there that is no rule file is reported, not passed over.
  fs::remove(own);
  fs::create_directory(own);
  r = host_run({"--pick", "1", "-"}, "5\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "5\n");
  EXPECT_TRUE(one_host_line(r.err)) << r.err;
  EXPECT_NE(r.err.find("your own rule file " + own + ": is a folder"), std::string::npos) << r.err;
}

// One file per kind of problem: the line named, and the status.
TEST_F(RulesEndToEnd, CheckRulesNamesEachProblemsLine) {
  std::string twenty_one;
  for (int i = 1; i <= 21; ++i) twenty_one += 'r' + std::to_string(i) + "\t*2\t%g\n";
  struct Case {
    std::string contents;
    int status;
    std::vector<std::string> lines;  // the start of each line printed, after "FILE:"
  } cases[] = {
      {"; fine\ncm\t/2.54\t%.2f in\ntidy\t=\t%.2f\n\xE5\x9D\xAA\t*3.3\t%.1f m2\n", 0, {}},
      {"", 1, {"1: the file holds no rule, so the pick-list is empty"}},
      {"; only\n; comments\n", 1, {"1: the file holds only comments, no rule"}},
      {"a\t*2\t%g\rb\t*3\t%g\r", 1,
       {"1: the lines are separated by carriage returns alone", "1: the second conversion '%g'"}},
      {"ok\t*2\ncm to inch  /2.54  %.2f in\n", 1,
       {"1: note: the rule has no format, so it prints with %f", "2: there is no tab, and spaces stand where the tabs belong"}},
      // Full-width characters in a Shift-JIS file (換算ﾊﾟﾀｰﾝ labels it), told in UTF-8.
      {SJIS_TITLE + "\t\x81\x5E\x82\x51\x81\x44\x82\x54\x82\x53\t%.2f\n" + SJIS_TITLE + "\x81\x40*2\x81\x40%g\n", 1,
       {"1: the operation '／２．５４' is written with full-width characters, which vizuzi does not read as an "
        "operator, digits or a tab, so numbers are left as they are: write '/2.54' instead",
        "2: there is no tab, and full-width spaces (U+3000) stand where the tabs belong"}},
      {"twice\tx2\t%g\n", 1, {"1: the operation 'x2' is neither '*' nor '/'"}},
      {"cut\t/0\t%g\n\nnone\t/abc\n", 1,
       {"1: the factor '0' reads as 0", "2: the empty line makes an empty item",
        "3: there is no number after the '/'"}},
      {"a\t*2\t%d\nb\t*2\t%s\nc\t*2\t%n\nd\t*2\t%*f\ne\t*2\t%Lf\n", 1,
       {"1: the conversion '%d' prints as text", "2: the conversion '%s' prints as text",
        "3: the conversion '%n' prints as text", "4: the conversion '%*f' prints as text",
        "5: the conversion '%Lf' prints as text"}},
      {"a\t*2\t%.2f %g\nb\t*2\tcm\n", 1,
       {"1: the second conversion '%g' prints as text", "2: the format 'cm' has no conversion"}},
      {"long\t*2\t%g " + std::string(300, 'x') + "\n", 1,
       {"1: the line is 311 bytes long and vizuzi reads only its first 255",
        "1: the format is 247 bytes and vizuzi uses only its first 80"}},
      {std::string(126, 'w') + "\t*2\n", 1, {"1: the label is 126 bytes, which makes the pick-list its widest"}},
      {twenty_one + "r22\t*2\n", 1, {"21: rules 21 to 22 are ignored"}},
      {"\xFF\xFE\t*2\n", 1, {"1: the label is neither UTF-8 nor Shift-JIS"}},
      {std::string("nul\t*2\0\t%g\n", 10), 1, {"1: a zero byte at byte 7"}},
  };
  for (const Case& c : cases) {
    std::string file = rules("check.cfg", c.contents);
    RunResult r = host_run({"--check-rules", "--rules", file});
    EXPECT_EQ(r.status, c.status) << c.contents << "\n" << r.out;
    std::string expected;
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      std::size_t end = r.out.find('\n', at);
      ASSERT_NE(end, std::string::npos) << "missing: " << line << "\n" << r.out;
      EXPECT_EQ(r.out.substr(at, file.size() + 1 + line.size()), file + ":" + line) << r.out;
      at = end + 1;
    }
    EXPECT_EQ(at, r.out.size()) << "more lines than expected:\n" << r.out;
    EXPECT_EQ(r.err, c.status == 0 ? "muro-host: rules from " + file + " (given with --rules): nothing to say\n" : "");
    EXPECT_EQ(read_file(file), c.contents) << "the check changed the file";
  }
}

// A rule without a format prints six decimals, as the note says; a file
// of notes only checks clean, with status 0.
TEST_F(RulesEndToEnd, CheckRulesNotesARuleWithoutAFormat) {
  std::string file = rules("rules.cfg", "double\t*2\n");
  RunResult r = host_run({"--check-rules", "--rules", file});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, file + ":1: note: the rule has no format, so it prints with %f, six decimals ('100' becomes "
                          "'100.000000'): add a tab and a format such as %.2f or %g if that is not what you want\n");
  EXPECT_EQ(r.err, "");
  r = host_run({"--rules", file, "--pick", "1", "-"}, "50\n");
  EXPECT_EQ(r.out, "100.000000\n") << r.err;
}

// A line without a tab is its own rule: the whole line is the label and
// the operation, and the format is "%f". --list shows what the run then
// does, and --check-rules says so in words.
TEST_F(RulesEndToEnd, ALineWithoutATabIsItsOwnRule) {
  struct Case {
    const char* line;
    const char* input;
    int status;
    const char* output;   // the filter's text
    const char* effect;   // what --check-rules says the line does
  } cases[] = {
      {"/2.54 %g", "254\n", 0, "100.000000\n", "'/2.54 %g' divides by 2.54 and prints with %f;"},
      {"*1,000 km", "2\nnote\n", 0, "2000.000000\nnote\n", "'*1,000 km' multiplies by 1000 and prints with %f;"},
      {"12 apples", "254\n", 0, "254.000000\n", "'12 apples' leaves numbers as they are and prints them with %f;"},
      {"/tmp/x", "5\n", 3, "5\n", "'/tmp/x' divides by 0, so the first number converted ends the run with 'Divide by 0';"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string file = rules("rules.cfg", std::string(c.line) + "\n");
    RunResult r = host_run({"--rules", file, "--list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\t" + std::string(c.line) + "\t" + c.line + "\t%f\n");

    r = host_run({"--rules", file, "--pick", "1", "-"}, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.output);
    if (c.status == 3) {
      EXPECT_NE(r.err.find("Floating point error: Divide by 0."), std::string::npos) << r.err;
    }

    r = host_run({"--check-rules", "--rules", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, file + ":1: there is no tab, so the whole line is the label and also the operation: " + c.effect +
                         " separate the label, the operation and the format with tabs\n");
  }
}

// Control characters in a label or a format reach no terminal: --list,
// --list --sample and the end-of-run line write them as escapes, and
// --check-rules names them; the text still gets the format's bytes.
TEST_F(RulesEndToEnd, ControlCharactersInARuleAreShownAsEscapes) {
  std::string file = rules("rules.cfg", "title\x1B]2;pwned\x07\t*2\t%g\x1B[2J\nc1 \xC2\x9B" "2J\t*3\n");
  RunResult r = host_run({"--rules", file, "--list", "--sample", "5"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "1\ttitle\\x1B]2;pwned\\x07\t*2\t%g\\x1B[2J\t10\\x1B[2J\n"
            "2\tc1 \\xC2\\x9B2J\t*3\t%f\t15.000000\n");

  r = host_run({"--check-rules", "--rules", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, file + ":1: the label 'title\\x1B]2;pwned\\x07' holds control characters, which a terminal "
                          "takes as commands (muro-host shows them as escapes): remove them\n" +
                   file + ":1: the format '%g\\x1B[2J' holds control characters, which are written into the text "
                          "with every number: remove them (a tab may stay)\n" +
                   file + ":2: the label 'c1 \\xC2\\x9B2J' holds control characters, which a terminal takes as "
                          "commands (muro-host shows them as escapes): remove them\n");

  std::string text = rules("text.txt", "5\nnote\n");
  r = host_run({"--rules", file, "--pick", "1", text});
  EXPECT_EQ(r.status, 0) << r.err;
  // The checker's problems with the rule chosen come first, escaped as well.
  EXPECT_EQ(r.err, "muro-host: rule 1 (title\\x1B]2;pwned\\x07): the label 'title\\x1B]2;pwned\\x07' holds control "
                   "characters, which a terminal takes as commands (muro-host shows them as escapes): remove them "
                   "(and 1 more problem); --check-rules says more\n"
                   "muro-host: rule 1 (title\\x1B]2;pwned\\x07): 1 of 1 numeric line changed; saved " + text + "\n");
  EXPECT_EQ(read_file(text), "10\x1B[2J\nnote\n");
  r = host_run({"--rules", file, "--pick", "2", "--summary", "-"}, "5\n");
  EXPECT_EQ(r.err, "muro-host: rule 2 (c1 \\xC2\\x9B2J): the label 'c1 \\xC2\\x9B2J' holds control characters, "
                   "which a terminal takes as commands (muro-host shows them as escapes): remove them; --check-rules "
                   "says more\nmuro-host: rule 2 (c1 \\xC2\\x9B2J): 1 of 1 numeric line changed\n");
}

// A file vizuzi would take ages over in a check, or print pages about:
// bounded work and output, and past its cap the check says where it stopped.
TEST_F(RulesEndToEnd, CheckRulesStaysBoundedOnHugeFiles) {
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "no tab " + std::to_string(i) + "\n";
  RunResult r = host_run({"--check-rules", "--rules", rules("many.cfg", many)});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("many.cfg:21: rules 21 to 10000 are ignored"), std::string::npos) << r.out;

  std::string huge = "ok\t*2\t%g\n";
  while (huge.size() <= (1u << 20)) huge += "; a comment line to make the file large\n";
  r = host_run({"--check-rules", "--rules", rules("huge.cfg", huge)});
  EXPECT_EQ(r.status, 1);
  std::size_t cut_line = 1 + std::count(huge.begin(), huge.begin() + (1 << 20), '\n');
  EXPECT_EQ(r.out, dir.file("huge.cfg") + ":" + std::to_string(cut_line) +
                       ": the file goes on past the first 1048576 bytes, where this check stops, saying nothing of "
                       "the rest: vizuzi reads at most 20 rules of 255 bytes, so keep the file to the rules it "
                       "needs\n");

  // One line past the cap: the check cannot tell its length, only that it is longer.
  r = host_run({"--check-rules", "--rules", rules("long.cfg", "a\t*2\t%f" + std::string(2 << 20, 'x') + "\n")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind(dir.file("long.cfg") + ":1: the line is more than 1048576 bytes long", 0), 0u) << r.out;
}

// A --rules FILE that is no rule file: one line, status 2, nothing run, in
// every mode; the text stays, and a filter gives it back.
TEST_F(RulesEndToEnd, ARulesFileThatIsNoFileIsRefusedInEveryMode) {
  fs::create_directory(dir.file("folder"));
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);  // refused, not waited on
  struct Bad {
    std::string path;
    const char* says;
  } bad[] = {{dir.file("missing.cfg"), "no such file"},
             {dir.file("folder"), "is a folder"},
             {dir.file("pipe"), "is not a regular file"}};
  const std::string text = dir.file("text.txt"), trace = dir.file("trace");
  for (const Bad& b : bad) {
    struct Mode {
      std::vector<std::string> args;
      std::string input, out;
    } modes[] = {{{"--pick", "1", "--trace", trace, text}, "", ""},
                 {{"--pick", "1", "-"}, "7\n", "7\n"},
                 {{"--list"}, "", ""},
                 {{"--check-rules"}, "", ""}};
    for (const Mode& m : modes) {
      write_file(text, "7\n");
      std::vector<std::string> args = {"--rules", b.path};
      args.insert(args.end(), m.args.begin(), m.args.end());
      RunResult r = host_run(args, m.input);
      EXPECT_EQ(r.status, 2) << b.says << " " << m.args[0];
      EXPECT_EQ(r.out, m.out) << b.says;
      EXPECT_TRUE(one_host_line(r.err)) << r.err;
      EXPECT_NE(r.err.find("--rules " + b.path + ": " + b.says + "; give the path of a rule file"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(read_file(text), "7\n");
      EXPECT_FALSE(fs::exists(trace)) << "the program was started";
    }
  }
}

// vizuzi writes a rule's format into the text byte for byte: a run hands
// it the rules in the text's encoding, told with --encoding, else read from
// the text, else (ASCII alone) from the locale, else the rule file's own.
// The bundled rules are Shift-JIS, and lie beside vizuzi.
TEST_F(RulesEndToEnd, TheRulesAreCarriedOverIntoTheTextsEncoding) {
  const std::string utf8 = rules("utf8.cfg", "cm → inch\t/2.54\t%.2f インチ\n");
  const std::string sjis_inch = "\x83\x43\x83\x93\x83\x60";  // インチ
  const std::string sjis_tsubo = "\x92\xd8";                 // 坪
  const std::string sjis_title = "\x8d\x4c\x82\xb3";         // 広さ
  struct Case {
    const char* name;
    std::vector<std::string> args;  // before --pick
    std::string locale;
    int pick;
    std::string text, saved;
  } cases[] = {
      {"UTF-8 text, bundled Shift-JIS rules", {}, "LC_ALL=C", 6, "広さ\n120\n", "広さ\n36.30 坪\n"},
      {"Shift-JIS text, UTF-8 rules", {"--rules", utf8}, "LC_ALL=C.UTF-8", 1, sjis_title + "\n254\n",
       sjis_title + "\n100.00 " + sjis_inch + "\n"},
      {"ASCII in a UTF-8 locale", {}, "LC_ALL=C.UTF-8", 6, "120\n", "36.30 坪\n"},
      {"ASCII in the C locale: the rule file's own", {}, "LC_ALL=C", 6, "120\n", "36.30 " + sjis_tsubo + "\n"},
      {"ASCII in the C locale, UTF-8 rules", {"--rules", utf8}, "LC_ALL=C", 1, "254\n", "100.00 インチ\n"},
      {"--encoding utf-8 for ASCII", {"--encoding", "utf-8"}, "LC_ALL=C", 6, "120\n", "36.30 坪\n"},
      {"--encoding shift-jis, UTF-8 rules", {"--rules", utf8, "--encoding", "sjis"}, "LC_ALL=C.UTF-8", 1,
       "254\n", "100.00 " + sjis_inch + "\n"},
      {"--encoding over the text's bytes", {"--encoding", "shift-jis"}, "LC_ALL=C", 6, "広さ\n120\n",
       "広さ\n36.30 " + sjis_tsubo + "\n"},
      {"a format of ASCII in a UTF-8 text", {}, "LC_ALL=C", 1, "長さ\n254\n", "長さ\n100.00 in\n"},
  };
  const std::string text = dir.file("text.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--quiet", "--pick", std::to_string(c.pick)});
    write_file(text, c.text);
    std::vector<std::string> in_place = args;
    in_place.push_back(text);
    RunResult r = host_run(in_place, "", {c.locale});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(text), c.saved);
    args.push_back("-");
    RunResult f = host_run(args, c.text, {c.locale});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, c.saved);
  }
}

// The locale is taken only when a run needs it: an ASCII text takes the
// encoding of the locale (here from LANG) whether its rule is picked
// beforehand or answered at the list, and in the C locale keeps the rule
// file's own.
TEST_F(RulesEndToEnd, AnAsciiTextTakesTheLocalesEncodingHoweverItsRuleIsChosen) {
  const std::string sjis_tsubo = "\x92\xd8";  // 坪
  struct Case {
    std::string locale;
    std::string out;
  } cases[] = {{"LANG=C.UTF-8", "36.30 坪\n"}, {"LANG=C", "36.30 " + sjis_tsubo + "\n"}};
  for (const Case& c : cases) {
    for (const std::vector<std::string>& choice : {std::vector<std::string>{"--pick", "6"}, {"--menu-answer", "0,6"}}) {
      SCOPED_TRACE(c.locale + " " + choice[0]);
      std::vector<std::string> args = {"--quiet", choice[0], choice[1], "-"};
      RunResult r = host_run(args, "120\n", {"LC_ALL", c.locale});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, c.out);
    }
  }
}

// A rule that cannot be carried over is refused in one line, the text as it
// was, while the other rules of the same file run. Its place is kept, so
// the rules after it keep their numbers.
TEST_F(RulesEndToEnd, ARuleThatCannotBeCarriedOverIsRefusedAndTheOthersRun) {
  const std::string sjis_a = "\x82\xa0";  // あ: two bytes in Shift-JIS, three in UTF-8
  std::string sjis_long_label;
  for (int i = 0; i < 100; ++i) sjis_long_label += sjis_a;
  const std::string utf8_rules = rules("utf8.cfg",
                                       "euro\t/160\t%.2f €\n"
                                       "smile\t*1\t%g 😀\n"
                                       "cm → inch\t/2.54\t%.2f インチ\n");
  const std::string sjis_rules = rules("sjis.cfg", "wide\t*1\t%g" + [&] {
    std::string f;
    for (int i = 0; i < 39; ++i) f += sjis_a;  // 80 bytes in all: 119 in UTF-8
    return f;
  }() + "\n" + sjis_long_label + "\t*1\t%g\n" + "double\t*2\t%g " + sjis_a + "\n" + sjis_long_label +
                                                "\t*3\t%g " + sjis_a + "\n");
  const std::string sjis_text = "\x8d\x4c\x82\xb3\n254\n";  // 広さ
  struct Case {
    std::string rules, text;
    int pick;
    const char* says;  // empty: converted
    std::string saved;
  } cases[] = {
      {utf8_rules, sjis_text, 1, "rule 1 (euro) cannot be carried over to Shift-JIS, the text's encoding: "
                                 "its format holds \"€\", which Shift-JIS has no character for", ""},
      {utf8_rules, sjis_text, 2, "its format holds \"😀\"", ""},
      {utf8_rules, sjis_text, 3, "", "\x8d\x4c\x82\xb3\n100.00 \x83\x43\x83\x93\x83\x60\n"},
      {sjis_rules, "広さ\n5\n", 1, "its format would take 119 bytes in UTF-8, past the 80 that vizuzi reads", ""},
      // A label that would not fit once carried over, beside a format of
      // plain ASCII: the rule runs as it is, its result the same bytes.
      {sjis_rules, "広さ\n5\n", 2, "", "広さ\n5\n"},
      {sjis_rules, "広さ\n5\n", 3, "", "広さ\n10 あ\n"},
      {sjis_rules, "広さ\n5\n", 4, "its line would take 310 bytes in UTF-8, past the 255 that vizuzi reads", ""},
  };
  const std::string text = dir.file("text.txt");
  const std::string trace = dir.file("trace");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pick) + " of " + c.rules);
    write_file(text, c.text);
    std::vector<std::string> args = {"--rules", c.rules, "--pick", std::to_string(c.pick), "--trace", trace};
    std::vector<std::string> in_place = args;
    in_place.push_back(text);
    RunResult r = host_run(in_place);
    args.push_back("-");
    RunResult f = host_run(args, c.text);
    if (*c.says) {
      for (const RunResult* run : {&r, &f}) {
        EXPECT_EQ(run->status, 2);
        EXPECT_TRUE(one_host_line(run->err)) << run->err;
        EXPECT_NE(run->err.find(c.says), std::string::npos) << run->err;
      }
      EXPECT_EQ(read_file(text), c.text);
      EXPECT_EQ(f.out, c.text);
      EXPECT_FALSE(fs::exists(trace)) << "the program was started";
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_file(text), c.saved);
      EXPECT_EQ(f.status, 0) << f.err;
      EXPECT_EQ(f.out, c.saved);
      fs::remove(trace);
    }
  }

  // Chosen on the pick-list, not named before the start: the run is
  // refused all the same, before anything is saved or written out.
  write_file(text, sjis_text);
  RunResult r = host_run({"--rules", utf8_rules, "--menu-answer", "0,1", text});
  RunResult f = host_run({"--rules", utf8_rules, "--menu-answer", "0,1", "-"}, sjis_text);
  for (const RunResult* run : {&r, &f}) {
    EXPECT_EQ(run->status, 2);
    EXPECT_TRUE(one_host_line(run->err)) << run->err;
    EXPECT_NE(run->err.find("rule 1 (euro) cannot be carried over"), std::string::npos) << run->err;
  }
  EXPECT_EQ(read_file(text), sjis_text);
  EXPECT_EQ(f.out, sjis_text);
}

// --list's previews come from the rules as the run on the same text has
// them, while its fields stay the rule file's own; a rule that cannot be
// carried over says so in its preview.
TEST_F(RulesEndToEnd, ListPreviewsMatchTheRunOnTheSameText) {
  const std::string utf8_rules = rules("utf8.cfg", "euro\t/160\t%.2f €\ncm → inch\t/2.54\t%.2f インチ\n");
  const std::string sjis_text = "\x8d\x4c\x82\xb3\n254\n";
  RunResult plain = host_run({"--rules", utf8_rules, "--list"});
  EXPECT_EQ(plain.out, "1\teuro\t/160\t%.2f €\n2\tcm → inch\t/2.54\t%.2f インチ\n");
  for (const std::vector<std::string>& told : {std::vector<std::string>{}, {"--encoding", "shift-jis"}}) {
    std::vector<std::string> args = {"--rules", utf8_rules, "--list", "--sample-from", "-"};
    args.insert(args.end(), told.begin(), told.end());
    RunResult r = host_run(args, sjis_text);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "sample\t2\n"
              "1\teuro\t/160\t%.2f €\t(cannot be carried over to Shift-JIS)\n"
              "2\tcm → inch\t/2.54\t%.2f インチ\t100.00 インチ\n");
  }
  // A line of ASCII takes the locale's encoding, as a run's text does.
  RunResult r = host_run({"--rules", utf8_rules, "--list", "--sample", "320"}, "", {"LC_ALL=C"});
  EXPECT_EQ(r.out, "1\teuro\t/160\t%.2f €\t2.00 €\n2\tcm → inch\t/2.54\t%.2f インチ\t125.98 インチ\n");
  r = host_run({"--rules", utf8_rules, "--list", "--sample", "320", "--encoding", "shift-jis"});
  EXPECT_EQ(r.out,
            "1\teuro\t/160\t%.2f €\t(cannot be carried over to Shift-JIS)\n"
            "2\tcm → inch\t/2.54\t%.2f インチ\t125.98 インチ\n");
}

// Runs that end in an error or a refusal leave nothing behind either (the
// fixture checks the staging root after every test).
TEST_F(RulesEndToEnd, RunsThatFailLeaveNothingBehind) {
  const std::string file = rules("rules.cfg", "double\t*2\t%g\n");
  const std::string text = rules("text.txt", "1\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--pick", "5", text},                                      // beyond the items
           {"--pick", "1", "--cursor", "9", text},                     // refused after staging
           {"--pick", "1", dir.file("no-such-text")},                  // no text
           {"--pick", "1", "--encoding", "utf-8", "-"},                // taken: nothing wrong
       }) {
    std::vector<std::string> all = {"--rules", file};
    all.insert(all.end(), args.begin(), args.end());
    host_run(all, "1\n");
    EXPECT_EQ(staging_leftovers(stage()), std::set<std::string>{}) << args[1];
  }
}

constexpr uid_t NOBODY = 65534;
const std::vector<std::string> AS_NOBODY = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                            "--clear-groups"};

// A staging root that another user could change is passed over for the
// next, with a note (left out with --quiet), and the run converts all the
// same; nothing is made in the root passed over.
TEST_F(RulesEndToEnd, ARootAnotherUserCouldChangeIsPassedOverWithANote) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a folder to another user";
  const std::string file = rules("rules.cfg", "double\t*2\t%g\n");
  const std::string theirs = dir.file("theirs"), open = dir.file("open");
  fs::create_directory(theirs);
  ASSERT_EQ(chown(theirs.c_str(), NOBODY, NOBODY), 0);
  fs::create_directory(open);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  struct Case {
    std::vector<std::string> env;
    std::string root, note;
  } cases[] = {
      // An administrator's XDG_RUNTIME_DIR still naming a user's folder.
      {{"XDG_RUNTIME_DIR=" + theirs}, theirs, theirs + ": not yours (owned by user 65534); staging in " + stage() + " instead"},
      {{"XDG_RUNTIME_DIR=" + open}, open,
       open + ": others may write in it and it has no sticky bit (mode 0777); staging in " + stage() + " instead"},
      {{"TMPDIR=" + theirs}, theirs, theirs + ": not yours (owned by user 65534); staging in /tmp instead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    RunResult r = host_run({"--rules", file, "--pick", "1", "-"}, "21\n", c.env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "42\n");
    EXPECT_EQ(r.err, "muro-host: " + c.note + "\n");
    EXPECT_TRUE(names_in(c.root).empty());
    r = host_run({"--rules", file, "--pick", "1", "--quiet", "-"}, "21\n", c.env);
    EXPECT_EQ(r.out, "42\n");
    EXPECT_EQ(r.err, "");
  }

  // A root mounted noexec, where no program could start.
  const std::string noexec = dir.file("noexec");
  fs::create_directory(noexec);
  RunResult r = host_run_with_mounts("mount -t tmpfs -o noexec,mode=0700 vizuzi-test " + noexec,
                                     {"--rules", file, "--pick", "1", "-"}, "21\n", {"XDG_RUNTIME_DIR=" + noexec});
  if (r.status == 99) GTEST_SKIP() << "cannot mount a file system here";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "42\n");
  EXPECT_EQ(r.err, "muro-host: " + noexec + ": mounted noexec; staging in " + stage() + " instead\n");
}

// A world-writable root with the sticky bit, owned by root, as /tmp is: no
// other user may rename what is made there, so it is used, by root and by
// another user alike.
TEST_F(RulesEndToEnd, AStickyRootOwnedByRootIsUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
  // Readable by nobody: the programs, the rules, the way to them.
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  const std::string file = rules("rules.cfg", "double\t*2\t%g\n");
  const std::string sticky = dir.file("sticky");
  fs::create_directory(sticky);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  std::vector<std::string> reach = AS_NOBODY;
  reach.insert(reach.end(), {"/usr/bin/test", "-x", host()});
  if (run_program(reach).status != 0) GTEST_SKIP() << "nobody cannot run " << host();
  const std::vector<std::string> args = {"--rules", file, "--pick", "1", "-"};
  for (bool nobody : {false, true}) {
    SCOPED_TRACE(nobody ? "as nobody" : "as root");
    RunResult r = host_run_as(nobody ? AS_NOBODY : std::vector<std::string>{}, args, "21\n", {"TMPDIR=" + sticky});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "42\n");
    EXPECT_EQ(r.err, "") << "passed over";
    // Root's cache folder there is kept; another user, who may not use
    // it, stages in a folder of its own, which goes with the run.
    EXPECT_EQ(names_in(sticky), std::set<std::string>{"vizuzi"});
    EXPECT_EQ(staging_leftovers(sticky), std::set<std::string>{});
  }
}

// When every root is passed over the run is refused in one line that
// names each and what to set, status 2, and nothing runs; a filter gives
// its input back.
TEST_F(RulesEndToEnd, WithNoRootLeftTheRunIsRefusedAndNothingRuns) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a file system over /tmp";
  rules("rules.cfg", "double\t*2\t%g\n");
  struct Case {
    std::string mounts;
    std::vector<std::string> env;
    std::string err;
  } cases[] = {
      {"mount -t tmpfs -o mode=0777 vizuzi-test /tmp && mkdir /tmp/theirs /tmp/open && chown nobody /tmp/theirs && "
       "chmod 0777 /tmp/open",
       {"XDG_RUNTIME_DIR=/tmp/theirs", "TMPDIR=/tmp/open"},
       "no folder to stage vizuzi in: /tmp/theirs: not yours (owned by user 65534); /tmp/open: others may write in it "
       "and it has no sticky bit (mode 0777); /tmp: others may write in it and it has no sticky bit (mode 0777); set "
       "TMPDIR to a folder of your own that only you can write"},
      {"mount -t tmpfs -o mode=1777,noexec vizuzi-test /tmp",
       {"TMPDIR"},
       "no folder to stage vizuzi in: /tmp: mounted noexec; set TMPDIR to a folder whose programs can run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    RunResult r = host_run_with_mounts(c.mounts, {"--rules", "rules.cfg", "--trace", "trace", "--pick", "1", "-"},
                                       "21\n", c.env);
    if (r.status == 99) GTEST_SKIP() << "cannot mount a file system here";
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "21\n");
    EXPECT_EQ(r.err, "muro-host: " + c.err + "; the input was passed through unchanged\n");
    EXPECT_FALSE(fs::exists(dir.file("trace"))) << "the program was started";
  }
}

// A `#!` script given as the program is staged as a program is, and
// starts, with the staged rule file beside it, for the run and for each
// preview.
TEST_F(RulesEndToEnd, AScriptGivenAsTheProgramStartsForTheRunAndItsPreviews) {
  const std::string contents = "mine\t*2\t%g\n";
  const std::string file = rules("rules.cfg", contents);
  // The script runs a vizuzi of its own, with the same rules beside it.
  fs::create_directory(dir.file("bin"));
  fs::copy_file(bin_dir() + "/vizuzi", dir.file("bin/vizuzi"));
  write_file(dir.file("bin/vizuzi.cfg"), contents);
  const std::string script = dir.file("script"), log = dir.file("log");
  write_file(script, "#!/bin/sh\ncat \"$0.cfg\" >> '" + log + "'\nexec '" + dir.file("bin/vizuzi") + "'\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);

  RunResult r = host_run({"--program", script, "--rules", file, "--pick", "1", "-"}, "254\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "508\n");
  EXPECT_EQ(read_file(log), contents) << "the script did not see its rule file";
  r = host_run({"--program", script, "--rules", file, "--list", "--sample", "254"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\tmine\t*2\t%g\t508\n");
  EXPECT_EQ(read_file(log), contents + contents) << "the preview did not start the script";

  // One that cannot start is named by the staged folder's own path.
  ASSERT_EQ(chmod(script.c_str(), 0644), 0);
  r = host_run({"--program", script, "--rules", file, "--pick", "1", "-"}, "254\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(one_host_line(r.err)) << r.err;
  EXPECT_EQ(r.err.rfind("muro-host: cannot start " + stage() + "/vizuzi/", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("/script: Permission denied"), std::string::npos) << r.err;
}

// muro-host on a terminal of its own (a pseudo-terminal the test holds),
// so that it shows the pick-list and waits there for a key.
struct OnTerminal {
  OnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& err_path) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    winsize size = {24, 100, 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
    std::string slave = ptsname(master);
    pid = fork();
    if (pid == 0) {
      setsid();
      int fd = open(slave.c_str(), O_RDWR);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 0);
      dup2(fd, 1);
      dup2(err, 2);
      exec_program(argv, env);
    }
  }
  ~OnTerminal() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      finish();
    }
    if (master >= 0) close(master);
  }
  // Reads what it draws until `text` has come, for up to ten seconds.
  bool shows(const std::string& text) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (screen.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until) return false;
      pollfd watch = {master, POLLIN, 0};
      if (poll(&watch, 1, 100) <= 0) continue;
      char chunk[4096];
      ssize_t n = read(master, chunk, sizeof chunk);
      if (n <= 0) return false;
      screen.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
  }
  void type(const std::string& keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), (ssize_t)keys.size()); }
  // The wait status, once it has ended.
  int finish() {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    return status;
  }
  // The program muro-host started, or 0. The pick-list's previews run in
  // helpers that are children too, each in a process group of its own: the
  // program is the child in muro-host's group.
  pid_t child() const {
    pid_t group = getpgid(pid);
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string stat = read_file(entry.path().string() + "/stat");
      std::size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      int ppid = 0, pgrp = 0;
      if (std::sscanf(stat.c_str() + close + 2, "%*c %d %d", &ppid, &pgrp) == 2 && ppid == pid && pgrp == group)
        return static_cast<pid_t>(std::stoi(name));
    }
    return 0;
  }

  int master = -1;
  pid_t pid = -1;
  std::string screen;
};

// A signal during the pick-list's wait, or the program killed meanwhile:
// the staging cache keeps only whole entries, and the text stays as it was.
TEST_F(RulesEndToEnd, ASignalOrAKilledProgramDuringThePickListLeavesNothingBehind) {
  const std::string file = rules("rules.cfg", "double\t*2\t%g\n");
  const std::string text = rules("text.txt", "1\n");
  for (bool kill_program : {false, true}) {
    SCOPED_TRACE(kill_program ? "the program killed" : "SIGTERM to muro-host");
    OnTerminal t({host(), "--rules", file, text}, env, dir.file("err"));
    ASSERT_GT(t.pid, 0);
    ASSERT_TRUE(t.shows("double")) << t.screen;
    EXPECT_EQ(staging_entries(stage()).size(), 1u) << "the program is staged while it runs";
    if (kill_program) {
      pid_t program = t.child();
      ASSERT_GT(program, 0);
      ASSERT_EQ(kill(program, SIGKILL), 0);
      int status = t.finish();
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 2);
      EXPECT_EQ(read_file(dir.file("err")), "muro-host: vizuzi was killed by signal 9 (Killed); " + text + " left as it was\n");
    } else {
      ASSERT_EQ(kill(t.pid, SIGTERM), 0);
      int status = t.finish();
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
      EXPECT_EQ(read_file(dir.file("err")), "muro-host: terminated; " + text + " left as it was\n");
    }
    EXPECT_EQ(staging_leftovers(stage()), std::set<std::string>{});
    EXPECT_EQ(read_file(text), "1\n");
  }
}

// Two runs at once, one with a UTF-8 rule file and one with a Shift-JIS
// one, each staged in an entry of its own: each pick-list shows its own
// labels readably under the title, and each run converts with its own rules.
TEST_F(RulesEndToEnd, TwoRunsAtOnceKeepTheirOwnRulesAndShowTheirLabels) {
  const std::string utf8 = rules("utf8.cfg", "倍 → 二倍\t*2\t%g\n");
  const std::string sjis = rules("sjis.cfg", "cm " + SJIS_ARROW + " inch\t/2.54\t%.2f in\n");
  const std::string text1 = rules("one.txt", "254\n"), text2 = rules("two.txt", "254\n");
  OnTerminal one({host(), "--rules", utf8, text1}, env, dir.file("err1"));
  OnTerminal two({host(), "--rules", sjis, text2}, env, dir.file("err2"));
  ASSERT_TRUE(one.shows("倍 → 二倍")) << one.screen;
  ASSERT_TRUE(two.shows("cm → inch")) << two.screen;
  EXPECT_NE(one.screen.find(UTF8_TITLE), std::string::npos) << one.screen;
  EXPECT_NE(two.screen.find(UTF8_TITLE), std::string::npos) << two.screen;
  EXPECT_EQ(staging_entries(stage()).size(), 3u) << "the UTF-8 file, the Shift-JIS one and its copy in UTF-8";
  two.type("\r");
  int status = two.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(dir.file("err2"));
  one.type("\r");
  status = one.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(dir.file("err1"));
  EXPECT_EQ(read_file(text1), "508\n");
  EXPECT_EQ(read_file(text2), "100.00 in\n");
}

}  // namespace
