// A run's outputs from the outside, the real muro-host running the real
// vizuzi: --diff in file and filter mode (the diff applies with patch and
// gives the text the same run converts), the end-of-run line, --version, and
// a standard output that nobody reads to the end.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/link_protocol.h"
#include "testing/editor_session.h"

extern char** environ;

namespace {

std::string host() { return bin_dir() + "/muro-host"; }

// A copy of vizuzi with three rules: double and halve print with %g; big
// multiplies by 1e300 and so overflows on a number from 1e9.
struct Host {
  Host() { session.set_rules("double\t*2\t%g\nhalve\t/2\t%g\nbig\t*1e300\t%g\n"); }

  // muro-host OPTIONS... FILE, on `text` written to the session's file.
  RunResult file(const std::string& text, std::vector<std::string> options) {
    write_file(session.text_path, text);
    std::vector<std::string> argv = {host(), "--program", session.program};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(session.text_path);
    RunResult r = run_program(argv);
    after = read_file(session.text_path);
    return r;
  }
  // muro-host OPTIONS... -, with `text` on standard input.
  RunResult filter(const std::string& text, std::vector<std::string> options) {
    std::vector<std::string> argv = {host(), "--program", session.program};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("-");
    return run_program(argv, text);
  }
  // The text that `diff` turns `before` into, as patch makes it.
  std::string patched(const std::string& before, const std::string& diff) {
    write_file(session.dir.file("before"), before);
    write_file(session.dir.file("diff"), diff);
    std::string out = session.dir.file("patched");
    RunResult r = run_program({"/usr/bin/patch", "-s", "-o", out, session.dir.file("before"), session.dir.file("diff")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return read_file(out);
  }

  EditorSession session;
  std::string after;  // the file after file()
};

// Line breaks of both kinds, no break after the last line, Shift-JIS text,
// and changes far enough apart for two hunks.
const std::string TEXT =
    "title\r\n12\r\nnote\na\nb\nc\nd\ne\nf\ng\n  3,000 cm\n\x8C\xA9\x90\xCF\n-4";

TEST(Outputs, DiffAppliesWithPatchAndGivesTheConvertedText) {
  Host h;
  RunResult converted = h.filter(TEXT, {"--pick", "1"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  ASSERT_EQ(converted.out, "title\r\n24\r\nnote\na\nb\nc\nd\ne\nf\ng\n6000\n\x8C\xA9\x90\xCF\n-8");

  RunResult in_file = h.file(TEXT, {"--pick", "1", "--diff"});
  EXPECT_EQ(in_file.status, 0) << in_file.err;
  EXPECT_EQ(h.after, TEXT);  // nothing saved
  const std::string& path = h.session.text_path;
  EXPECT_TRUE(in_file.out.starts_with("--- " + path + "\n+++ " + path + "\n@@ -1,5 +1,5 @@\n")) << in_file.out;
  EXPECT_NE(in_file.out.find("\n@@ -8,6 +8,6 @@\n"), std::string::npos) << in_file.out;
  EXPECT_EQ(h.patched(TEXT, in_file.out), converted.out);
  EXPECT_EQ(in_file.err, "muro-host: rule 1 (double): 3 of 3 numeric lines changed; " + path + " left as it was\n");

  // In filter mode the diff replaces the text, and the text is named -.
  RunResult filtered = h.filter(TEXT, {"--pick", "1", "--diff"});
  EXPECT_EQ(filtered.status, 0) << filtered.err;
  EXPECT_TRUE(filtered.out.starts_with("--- -\n+++ -\n@@ ")) << filtered.out;
  EXPECT_EQ(filtered.out.substr(filtered.out.find("@@")), in_file.out.substr(in_file.out.find("@@")));
  EXPECT_EQ(h.patched(TEXT, filtered.out), converted.out);
  EXPECT_EQ(filtered.err, "");
  RunResult summed = h.filter(TEXT, {"--pick", "1", "--diff", "--summary"});
  EXPECT_EQ(summed.out, filtered.out);
  EXPECT_EQ(summed.err, "muro-host: rule 1 (double): 3 of 3 numeric lines changed\n");

  // A block: only its lines are visited, and the diff shows only its change.
  RunResult block = h.filter(TEXT, {"--pick", "2", "--block", "2:3", "--diff", "--summary"});
  EXPECT_EQ(block.status, 0) << block.err;
  EXPECT_EQ(h.patched(TEXT, block.out), "title\r\n6\r\nnote\na\nb\nc\nd\ne\nf\ng\n  3,000 cm\n\x8C\xA9\x90\xCF\n-4");
  EXPECT_EQ(block.err, "muro-host: rule 2 (halve): 1 of 1 numeric line changed\n");
}

// A region piped through on its own, as an editor plugin does: the diff
// names the buffer and counts from the region's first line in it, so it
// applies to the whole buffer exactly where the region lies.
TEST(Outputs, DiffOfARegionNamedAndCountedAsTheBufferIs) {
  Host h;
  const std::string head = "a\nb\nc\nd\ne\n", region = "title\n12\nnote\n  3,000 cm\n", tail = "7\n";
  RunResult r = h.filter(region, {"--pick", "1", "--diff", "--label", "見積 1.txt", "--line-offset", "5"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "--- 見積 1.txt\n+++ 見積 1.txt\n@@ -6,4 +6,4 @@\n title\n-12\n+24\n note\n-  3,000 cm\n+6000\n");
  write_file(h.session.dir.file("buffer"), head + region + tail);
  write_file(h.session.dir.file("diff"), r.out);
  // The context stops at the region's ends, which patch takes up as fuzz;
  // the hunk lies where it says.
  RunResult patched = run_program({"/usr/bin/patch", "-o", h.session.dir.file("patched"),
                                   h.session.dir.file("buffer"), h.session.dir.file("diff")});
  EXPECT_EQ(patched.status, 0) << patched.out << patched.err;
  EXPECT_EQ(patched.out.find("offset"), std::string::npos) << patched.out;
  EXPECT_EQ(read_file(h.session.dir.file("patched")), head + "title\n24\nnote\n6000\n" + tail);

  // In file mode the label stands for FILE; a control character in it is
  // quoted, so the header stays one line.
  RunResult in_file = h.file("12\n", {"--pick", "1", "--diff", "--label", "notes\x1B[2J"});
  EXPECT_EQ(in_file.status, 0) << in_file.err;
  EXPECT_EQ(in_file.out, "--- \"notes\\033[2J\"\n+++ \"notes\\033[2J\"\n@@ -1 +1 @@\n-12\n+24\n");
  EXPECT_EQ(h.after, "12\n");
}

// A fault in mid-pass: status 3, and the diff of the lines converted before
// it; in file mode the file as it was, and the end-of-run line, which tells
// of the fault, speaks even under --quiet. It names the line and the fault,
// and counts the numeric lines converted before it (the 0 prints the same).
TEST(Outputs, DiffAfterAFaultShowsTheLinesConvertedBeforeIt) {
  Host h;
  const std::string text = "x\n2\n0\n1e10\n3\n";
  for (bool quiet : {false, true}) {
    std::vector<std::string> options = {"--pick", "3", "--diff"};
    if (quiet) options.push_back("--quiet");
    RunResult in_file = h.file(text, options);
    EXPECT_EQ(in_file.status, 3) << in_file.err;
    EXPECT_EQ(h.after, text);
    EXPECT_EQ(h.patched(text, in_file.out), "x\n2e+300\n0\n1e10\n3\n");
    // The converter's own lines as they were, then muro-host's.
    EXPECT_EQ(in_file.err, "Floating point error: Overflow.\r\nAbnormal program termination\r\n"
                           "muro-host: rule 3 (big): fault on line 4 (Overflow); 1 of 2 numeric lines "
                           "changed before it; " + h.session.text_path + " left as it was\n");

    RunResult filtered = h.filter(text, options);
    EXPECT_EQ(filtered.status, 3) << filtered.err;
    EXPECT_EQ(h.patched(text, filtered.out), "x\n2e+300\n0\n1e10\n3\n");
    EXPECT_TRUE(filtered.err.ends_with(
        "muro-host: rule 3 (big): fault on line 4 (Overflow); 1 of 2 numeric lines changed before it\n"))
        << filtered.err;
  }
  // A region piped through names the buffer's line, as its diff does; a
  // block counts only its own lines.
  RunResult region = h.filter(text, {"--pick", "3", "--line-offset", "20", "--block", "3:5"});
  EXPECT_EQ(region.status, 3) << region.err;
  EXPECT_EQ(region.out, text);
  EXPECT_TRUE(region.err.ends_with(
      "muro-host: rule 3 (big): fault on line 24 (Overflow); 0 of 1 numeric line changed before it\n"))
      << region.err;
  // A factor beyond the extended range is read with the first numeric
  // line, and faults there, wherever the cursor started.
  h.session.set_rules("huge\t*2e4932\t%g\n");
  RunResult factor = h.filter(text, {"--pick", "1", "--cursor", "4"});
  EXPECT_EQ(factor.status, 3) << factor.err;
  EXPECT_TRUE(factor.err.ends_with(
      "muro-host: rule 1 (huge): fault on line 2 (Overflow); 0 of 0 numeric lines changed before it\n"))
      << factor.err;
  // Another fault word, on the first line converted.
  h.session.set_rules("zero\t/0\t%g\n");
  RunResult divided = h.filter(text, {"--pick", "1"});
  EXPECT_EQ(divided.status, 3) << divided.err;
  EXPECT_TRUE(divided.err.ends_with(
      "muro-host: rule 1 (zero): fault on line 2 (Divide by 0); 0 of 0 numeric lines changed before it\n"))
      << divided.err;
}

// A numeric line from which no number is read (a minus sign and no digit
// after it) is rewritten all the same; the end-of-run line names it.
TEST(Outputs, TheEndOfRunLineNamesTheLinesThatHeldNoNumber) {
  Host h;
  const std::string& path = h.session.text_path;
  // "- 牛乳 2本" in Shift-JIS, then a rule line, a lone minus and a number.
  const std::string text = "- \x8B\x8D\x93\xFB 2\x96\x7B\nnote\n---\n-\n-3\n";
  RunResult r = h.file(text, {"--pick", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(h.after, "-0\nnote\n-0\n-0\n-6\n");
  EXPECT_EQ(r.err, "muro-host: rule 1 (double): 4 of 4 numeric lines changed; 3 lines held no number and "
                   "were rewritten: 1, 3, 4; saved " + path + "\n");

  // A region counts from its place in the buffer; one such line.
  RunResult one = h.filter("12\n-\n", {"--pick", "1", "--summary", "--line-offset", "9"});
  EXPECT_EQ(one.out, "24\n-0\n");
  EXPECT_EQ(one.err, "muro-host: rule 1 (double): 2 of 2 numeric lines changed; 1 line held no number and "
                     "was rewritten: 11\n");

  // Past a handful, the rest are counted; outside a block none are named.
  std::string many;
  for (int i = 0; i < 8; ++i) many += "-\n";
  RunResult counted = h.filter(many, {"--pick", "2", "--summary"});
  EXPECT_TRUE(counted.err.ends_with("8 lines held no number and were rewritten: 1, 2, 3, 4, 5 and 3 more\n"))
      << counted.err;
  RunResult block = h.filter("-\n12\n-\n", {"--pick", "2", "--summary", "--block", "2:2"});
  EXPECT_EQ(block.err, "muro-host: rule 2 (halve): 1 of 1 numeric line changed\n");

  // After a fault nothing is saved in file mode, so nothing was rewritten.
  RunResult fault = h.file("-\n1e10\n", {"--pick", "3"});
  EXPECT_EQ(fault.status, 3);
  EXPECT_TRUE(fault.err.ends_with("fault on line 2 (Overflow); 1 of 1 numeric line changed before it; " + path +
                                  " left as it was\n"))
      << fault.err;
}

TEST(Outputs, DiffOfNothingIsNothing) {
  Host h;
  // No numeric line: the run ends well and changes nothing.
  RunResult unchanged = h.file("a\nb\n", {"--pick", "1", "--diff"});
  EXPECT_EQ(unchanged.status, 0) << unchanged.err;
  EXPECT_EQ(unchanged.out, "");
  EXPECT_EQ(h.after, "a\nb\n");
  RunResult filtered = h.filter("a\nb\n", {"--pick", "1", "--diff"});
  EXPECT_EQ(filtered.status, 0) << filtered.err;
  EXPECT_EQ(filtered.out, "");
  EXPECT_EQ(filtered.err, "");

  // A run that fails converts nothing, so its diff is empty too, in filter
  // mode as well (no input is passed through), and the error is one line.
  struct Case {
    std::string input;
    std::vector<std::string> options;
    const char* says;
  } failures[] = {
      {"4\n", {"--pick", "9"}, "--pick 9 names no item: the pick-list has 3"},
      {std::string("4\n\0\n", 4), {"--pick", "1"}, "standard input:2: "},
  };
  for (const Case& c : failures) {
    std::vector<std::string> options = c.options;
    options.push_back("--diff");
    RunResult r = h.filter(c.input, options);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_EQ(r.out, "") << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

TEST(Outputs, DiffWithBackupIsRefused) {
  Host h;
  RunResult r = h.file("4\n", {"--pick", "1", "--diff", "--backup"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "muro-host: --diff and --backup do not go together: --diff saves nothing, so there is no old "
            "text to keep; leave one of them out\n");
  EXPECT_EQ(h.after, "4\n");
}

TEST(Outputs, TheEndOfRunLineSaysWhatTheRunDid) {
  Host h;
  const std::string& path = h.session.text_path;
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> options;
    std::string said, after;
  } cases[] = {
      {"saved", "12\nnote\n3\n", {"--pick", "1"}, "rule 1 (double): 2 of 2 numeric lines changed; saved " + path, "24\nnote\n6\n"},
      {"Esc in the pick-list", "12\n", {"--menu-answer", "1,0"}, "no rule chosen; " + path + " left as it was", "12\n"},
      {"nothing to change", "a\nb\n", {"--pick", "2"}, "rule 2 (halve): 0 of 0 numeric lines changed; " + path + " left as it was",
       "a\nb\n"},
      {"the cursor line, one of one", "a\n8\n", {"--pick", "2", "--block", "2:2"},
       "rule 2 (halve): 1 of 1 numeric line changed; saved " + path, "a\n4\n"},
      {"numeric lines that print the same", "8\n2\nx\n", {"--pick", "1", "--block", "2:3"},
       "rule 1 (double): 1 of 1 numeric line changed; saved " + path, "8\n4\nx\n"},
      {"the backup named", "12\n0\n", {"--pick", "1", "--backup"},
       "rule 1 (double): 1 of 2 numeric lines changed; saved " + path + ", the old one kept as " + path + "~",
       "24\n0\n"},
  };
  for (const Case& c : cases) {
    RunResult r = h.file(c.text, c.options);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, "muro-host: " + c.said + "\n") << c.name;
    EXPECT_EQ(h.after, c.after) << c.name;

    // --quiet: the same run, said nothing.
    std::vector<std::string> quiet = c.options;
    quiet.push_back("--quiet");
    r = h.file(c.text, quiet);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(h.after, c.after) << c.name;
  }

  // Errors still speak under --quiet.
  RunResult beyond = h.file("12\n", {"--pick", "9", "--quiet"});
  EXPECT_EQ(beyond.status, 2);
  EXPECT_NE(beyond.err.find("--pick 9 names no item"), std::string::npos) << beyond.err;

  // Filter mode is silent on success, but with --summary.
  RunResult silent = h.filter("12\nnote\n3\n", {"--pick", "1"});
  EXPECT_EQ(silent.out, "24\nnote\n6\n");
  EXPECT_EQ(silent.err, "");
  RunResult summed = h.filter("12\nnote\n3\n", {"--pick", "1", "--summary"});
  EXPECT_EQ(summed.out, "24\nnote\n6\n");
  EXPECT_EQ(summed.err, "muro-host: rule 1 (double): 2 of 2 numeric lines changed\n");
  RunResult cancelled = h.filter("12\n", {"--menu-answer", "1,0", "--summary"});
  EXPECT_EQ(cancelled.out, "12\n");
  EXPECT_EQ(cancelled.err, "muro-host: no rule chosen\n");
}

// A Shift-JIS rule file's label is shown in UTF-8.
TEST(Outputs, TheEndOfRunLineShowsAShiftJisLabelInUtf8) {
  Host h;
  h.session.set_rules("\x83\x81\x81\x5B\x83\x67\x83\x8B\t*100\t%g\n");  // "metre" in katakana
  RunResult r = h.filter("2\n", {"--pick", "1", "--summary"});
  EXPECT_EQ(r.out, "200\n");
  EXPECT_EQ(r.err, "muro-host: rule 1 (\xE3\x83\xA1\xE3\x83\xBC\xE3\x83\x88\xE3\x83\xAB): 1 of 1 numeric line changed\n");
}

TEST(Outputs, VersionNamesMuroHostAndTheLinkProtocol) {
  RunResult r = run_program({host(), "--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "muro-host 1.0 (link protocol version " + std::to_string(LINK_VERSION) + ")\n");
  EXPECT_EQ(r.err, "");
}

// Runs `argv` with standard output a pipe that nobody reads (its read end
// closed before the program starts), standard input from `input` and
// standard error into `err`, and SIGPIPE as a shell leaves it, not ignored
// as the test itself has it. Returns the exit status, or 128 + the signal.
int run_with_stdout_closed(const std::vector<std::string>& argv, const std::string& input, const std::string& err) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  close(fds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(fds[1]);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A reader that has gone wanted no more: muro-host ends quietly with the
// run's own status, as a filter in a pipe does, saves nothing, and does not
// claim the run done with an end-of-run line (vizuzi's own fault lines
// still come).
TEST(Outputs, AStandardOutputNobodyReadsEndsTheRunQuietly) {
  Host h;
  std::string input = h.session.dir.file("input"), err = h.session.dir.file("err");
  write_file(input, "12\nnote\n1e10\n");
  write_file(h.session.text_path, "12\nnote\n");
  const std::string& path = h.session.text_path;
  const std::string bad_rules = h.session.dir.file("bad.cfg");
  write_file(bad_rules, "no tab\n");
  std::vector<std::string> base = {host(), "--program", h.session.program};
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string said;
  } cases[] = {
      {{"--pick", "1", "-"}, 0, ""},
      {{"--pick", "3", "-"}, 3, ""},
      {{"--pick", "1", "--diff", path}, 0, ""},
      {{"--pick", "1", "--diff", "--summary", "-"}, 0, ""},
      {{"--list", "--quiet"}, 0, ""},
      {{"--check-rules", "--rules", bad_rules}, 1, ""},
      {{"--help"}, 0, ""},
      {{"--version"}, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = base;
    if (c.args[0] == "--help" || c.args[0] == "--version") argv = {host()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    EXPECT_EQ(run_with_stdout_closed(argv, input, err), c.status) << label;
    std::string said = read_file(err);
    if (c.status == 3) {
      EXPECT_NE(said.find("Floating point error: Overflow."), std::string::npos) << label << said;
      said = said.substr(std::min(said.find("muro-host: "), said.size()));  // after vizuzi's fault lines
    }
    EXPECT_EQ(said, c.said) << label;
  }
  EXPECT_EQ(read_file(path), "12\nnote\n");

  // The same through a real pipe: head takes the first line and goes.
  std::string many;
  for (int i = 0; i < 30000; ++i) many += "12345\n";
  write_file(input, many);
  RunResult piped = run_program({"/usr/bin/env", "--default-signal=PIPE", "/bin/bash", "-c",
                                 "set -o pipefail; \"$@\" < \"$0\" | head -1", input, host(), "--program",
                                 h.session.program, "--pick", "1", "-"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "24690\n");
  EXPECT_EQ(piped.err, "");
}

}  // namespace
