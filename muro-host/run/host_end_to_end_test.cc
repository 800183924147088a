// muro-host from the outside: the real muro-host running the real vizuzi
// (a copy with its own rule file) on files and on standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/editor_session.h"

namespace {

namespace fs = std::filesystem;

std::string host() { return bin_dir() + "/muro-host"; }

// A copy of vizuzi with a rule that doubles the number and prints it with %g.
struct Doubler {
  Doubler() { session.set_rules("double\t*2\t%g\nhalve\t/2\t%g\n"); }
  RunResult filter(const std::string& input, std::vector<std::string> options = {"--pick", "1"}) {
    std::vector<std::string> argv = {host(), "--program", session.program};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("-");
    return run_program(argv, input);
  }
  EditorSession session;
};

TEST(HostEndToEnd, FilterModeKeepsEveryByteItDoesNotConvert) {
  Doubler d;
  // CR LF and LF ends, Shift-JIS text, and no final line break.
  const std::string input =
      "\x8C\xA9\x90\xCF\x8F\x91\r\n"
      "12\r\n"
      "\ttab first\n"
      "  1,250 cm\n"
      "\n"
      "-3";
  RunResult r = d.filter(input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "\x8C\xA9\x90\xCF\x8F\x91\r\n"
            "24\r\n"
            "\ttab first\n"
            "2500\n"
            "\n"
            "-6");

  RunResult empty = d.filter("");
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.out, "");
}

// A text whose lines all end in a bare CR is one line a number, not one
// line in all, and keeps its CRs when saved or written out.
TEST(HostEndToEnd, ATextWithCrLineBreaksIsConvertedLineByLine) {
  Doubler d;
  const std::string mac = "120\r45.5\r1,250\rnote\r";
  const std::string path = d.session.dir.file("mac.txt");
  write_file(path, mac);
  RunResult r = run_program({host(), "--program", d.session.program, "--pick", "1", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(path), "240\r91\r2500\rnote\r");

  RunResult filtered = d.filter(mac);
  EXPECT_EQ(filtered.status, 0) << filtered.err;
  EXPECT_EQ(filtered.out, "240\r91\r2500\rnote\r");
}

TEST(HostEndToEnd, SavingReplacesTheFileKeepsItsModeAndTheBackup) {
  Doubler d;
  EditorSession& s = d.session;
  write_file(s.text_path, "1\n2\n");
  ASSERT_EQ(chmod(s.text_path.c_str(), 0604), 0);
  RunResult r = run_program({host(), "--program", s.program, "--pick", "2", "--backup", s.text_path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(s.text_path), "0.5\n1\n");
  EXPECT_EQ(read_file(s.text_path + "~"), "1\n2\n");
  struct stat info;
  ASSERT_EQ(stat(s.text_path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  // No temporary file is left beside it.
  EXPECT_EQ(names_in(s.dir.path),
            (std::set<std::string>{"vizuzi", "vizuzi.cfg", "text.txt", "text.txt~"}));
}

// A pick-list that gives no rule: nobody to answer it (no --pick and no
// terminal, standard input being a pipe here), a --pick beyond its items,
// or no pick-list at all (no rule file beside the program). The run fails
// in one line and converts nothing, in file mode and in filter mode alike;
// where the program showed its pick-list, it is told there was no choice
// and ends normally.
TEST(HostEndToEnd, APickThatGivesNoRuleFailsAndConvertsNothing) {
  struct Case {
    bool rules;  // the doubling and halving rules beside the program
    std::vector<std::string> options;
    std::string says;  // "@" stands for the program's path
    bool menu_shown;
  } cases[] = {
      {true, {}, "no terminal to show the pick-list on, so nothing was chosen; give --pick N", true},
      {true, {"--pick", "3"}, "--pick 3 names no item: the pick-list has 2", true},
      {false, {"--pick", "1"},
       "vizuzi showed no pick-list, so nothing was converted; there is no rule file at @.cfg; write one there, "
       "or give --rules FILE",
       false},
  };
  for (const Case& c : cases) {
    Doubler d;
    EditorSession& s = d.session;
    if (!c.rules) fs::remove(s.program + ".cfg");
    std::string says = c.says;
    if (std::size_t at = says.find('@'); at != std::string::npos) says.replace(at, 1, s.program);
    RunResult r = s.run("4\n", c.options);
    EXPECT_EQ(r.status, 2) << says;
    EXPECT_TRUE(one_host_line(r.err)) << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    EXPECT_EQ(s.text, "4\n") << says;
    if (c.menu_shown) {
      ASSERT_GT(s.trace.size(), 4u) << says;
      EXPECT_EQ(s.trace[4], "host_menu 1 2 20") << says;
      EXPECT_EQ(s.trace.back(), "host_command 5") << says;
    }

    RunResult f = d.filter("4\n", c.options);
    EXPECT_EQ(f.status, 2) << says;
    EXPECT_EQ(f.out, "4\n") << says;
    EXPECT_NE(f.err.find(says), std::string::npos) << f.err;
  }
}

// A fixed answer of status 2 chooses like status 0.
TEST(HostEndToEnd, AMenuAnswerOfStatus2ChoosesLikeStatus0) {
  Doubler d;
  RunResult r = d.session.run("4\n", {"--menu-answer", "2,2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(d.session.text, "2\n");
}

// The trace holds every request, the posts of lines the program read ahead
// among them, in order.
TEST(HostEndToEnd, TraceRecordsEveryLineOfALongPass) {
  Doubler d;
  std::string text;
  for (int i = 1; i <= 10000; ++i) text += (i % 3 ? "7\n" : "note\n");
  RunResult r = d.session.run(text, {"--pick", "1", "--cursor", "9000"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> expected = opening_requests();
  expected.push_back("host_menu 1 2 20");
  expected.push_back("host_state");
  for (int i = 1; i <= 10000; ++i) {
    expected.push_back("host_set_cursor " + std::to_string(i) + " 1 0");
    expected.push_back("host_get_line " + std::to_string(i));
    if (i % 3) expected.push_back("host_put_line " + std::to_string(i));
  }
  for (const std::string& line : closing_requests(9000)) expected.push_back(line);
  EXPECT_EQ(d.session.trace, expected);
}

TEST(HostEndToEnd, ErrorsAreOneLineWithStatus2AndTheFileUntouched) {
  Doubler d;
  EditorSession& s = d.session;
  std::string many;
  for (int i = 0; i < 32768; ++i) many += "1\n";
  fs::create_directory(s.dir.file("folder"));
  ASSERT_EQ(mkfifo(s.dir.file("pipe").c_str(), 0600), 0);  // refused, not waited on
  const std::string nothing_here = s.dir.file("nothing-here");
  struct Case {
    std::string text;  // written to text.txt first
    std::vector<std::string> args;
    std::string says;
    std::string program = "";  // "": the copied vizuzi
  } cases[] = {
      {"1\n", {"--pick", "1", s.dir.file("missing.txt")}, "missing.txt: No such file or directory"},
      {"1\n", {"--pick", "1", s.dir.file("folder")}, "folder: is a directory"},
      {many, {"--pick", "1", s.text_path}, "text.txt:32768: too many lines"},
      {"1\n2\n" + std::string(2048, '9') + "\n", {"--pick", "1", s.text_path},
       "text.txt:3: line of 2048 bytes is too long"},
      {std::string("1\n\0\n", 4), {"--pick", "1", s.text_path}, "text.txt:2: holds a zero byte"},
      {"1\n2\r3\n", {"--pick", "1", s.text_path}, "text.txt:2: holds a lone CR among LF line breaks"},
      {"1\n", {"--pick", "1", "--colour", s.text_path}, "unknown option '--colour'"},
      {"1\n", {"--pick", "0", s.text_path}, "bad value '0' for --pick"},
      {"1\n", {"--pick", "1", "--cursor", "3", s.text_path}, "--cursor 3 is past the end"},
      {"1\n", {"--pick", "1", "--block", "1:2", s.text_path}, "--block 1:2 is past the end"},
      {"1\n", {"--pick", "1", "--trace", s.dir.file("no/such/trace"), s.text_path},
       "cannot write the trace"},
      {"1\n", {"--pick", "1", "--trace", s.text_path, s.text_path}, "names the text file itself"},
      {"1\n", {"--pick", "1", "--backup", "--trace", s.text_path + "~", s.text_path}, "names the backup"},
      {"1\n", {"--pick", "1", s.dir.file("pipe")}, "pipe: is not a regular file"},
      {"1\n", {"--pick", "1", s.text_path}, "cannot start " + nothing_here + ": No such file", nothing_here},
  };
  for (const Case& c : cases) {
    write_file(s.text_path, c.text);
    std::vector<std::string> argv = {host(), "--program", c.program.empty() ? s.program : c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunResult r = run_program(argv);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_TRUE(one_host_line(r.err)) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << "got: " << r.err;
    EXPECT_EQ(read_file(s.text_path), c.text) << c.says;
  }
}

// The system's words in a message follow the user's locale, taken only
// when there is something to say: in the language LC_MESSAGES and
// LANGUAGE give and the characters of LC_CTYPE, in filter mode with the
// rule picked (where nothing else would need the locale) and in file mode.
TEST(HostEndToEnd, ASystemErrorIsSaidInTheUsersLanguage) {
  const std::vector<std::string> japanese = {"LC_ALL", "LANG=C.UTF-8", "LANGUAGE=ja"};
  std::string c_words = std::strerror(ENOENT);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  setenv("LANGUAGE", "ja", 1);
  std::string japanese_words = std::strerror(ENOENT);
  unsetenv("LANGUAGE");
  std::setlocale(LC_ALL, "C");
  if (japanese_words == c_words) GTEST_SKIP() << "no Japanese messages of the C library installed";

  Doubler d;
  const std::string missing = d.session.dir.file("missing");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {"filter mode, --pick", {"--program", missing, "--pick", "1", "-"}, "cannot start " + missing + ": "},
      {"file mode", {"--program", d.session.program, "--pick", "1", missing + ".txt"}, missing + ".txt: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {host()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunResult r = run_program(argv, "1\n", japanese);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(one_host_line(r.err)) << r.err;
    EXPECT_NE(r.err.find(c.says + japanese_words), std::string::npos) << "got: " << r.err;
    RunResult plain = run_program(argv, "1\n", {"LC_ALL=C", "LANGUAGE=ja"});
    EXPECT_NE(plain.err.find(c.says + c_words), std::string::npos) << "got: " << plain.err;
  }
}

// A save that could only fail once the work is done is refused before the
// program starts: with --backup, a file whose name is as long as the file
// system allows has no room for its FILE~. No trace is written, since the
// program never ran, and the same file converts without --backup.
TEST(HostEndToEnd, ABackupThatCannotBeNamedIsRefusedBeforeTheProgramStarts) {
  Doubler d;
  EditorSession& s = d.session;
  long name_max = pathconf(s.dir.path.c_str(), _PC_NAME_MAX);
  ASSERT_GT(name_max, 1);
  std::string path = s.dir.file(std::string(static_cast<std::size_t>(name_max), 'n'));
  std::string trace = s.dir.file("trace");
  write_file(path, "1\n");
  RunResult r = run_program({host(), "--program", s.program, "--pick", "1", "--backup", "--trace", trace, path});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(one_host_line(r.err)) << r.err;
  EXPECT_NE(r.err.find("~: its name would be " + std::to_string(name_max + 1) + " bytes"), std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(path), "1\n");
  EXPECT_FALSE(fs::exists(trace)) << "the program was started";

  r = run_program({host(), "--program", s.program, "--pick", "1", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(path), "2\n");
}

// The trace is written from the start, so a trace that names what the run
// reads is refused before anything is written: the rule file in use (beside
// the program, given with --rules, reached through a link, or not there yet,
// where the program would read the trace as its rules) and the program.
TEST(HostEndToEnd, ATraceThatNamesTheRulesOrTheProgramIsRefused) {
  Doubler d;
  EditorSession& s = d.session;
  const std::string beside = s.program + ".cfg";
  const std::string mine = s.dir.file("mine.cfg");
  write_file(mine, "mine\t*3\t%g\n");
  fs::create_symlink(mine, s.dir.file("link.cfg"));
  EditorSession bare;  // no rule file beside its program
  struct Case {
    std::string program;
    std::vector<std::string> args;  // before --trace
    std::string trace;
    std::string named;  // the file the trace would have written
    std::string says;
  } cases[] = {
      {s.program, {}, beside, beside, "names the rule file " + beside},
      {s.program, {"--rules", mine}, mine, mine, "names the rule file " + mine},
      {s.program, {"--rules", mine}, s.dir.file("link.cfg"), mine, "names the rule file " + mine},
      {s.program, {"--rules", s.dir.file("link.cfg")}, s.dir.path + "/./mine.cfg", mine, "names the rule file "},
      {s.program, {}, s.program, s.program, "names the program " + s.program},
      {bare.program, {}, bare.program + ".cfg", bare.program + ".cfg", "names the rule file " + bare.program + ".cfg"},
  };
  for (const Case& c : cases) {
    bool existed = fs::exists(c.named);
    std::string before = existed ? read_file(c.named) : "";
    write_file(s.text_path, "1\n");
    std::vector<std::string> argv = {host(), "--program", c.program, "--pick", "1"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), {"--trace", c.trace, s.text_path});
    RunResult r = run_program(argv);
    EXPECT_EQ(r.status, 2) << c.trace;
    EXPECT_TRUE(one_host_line(r.err)) << r.err;
    EXPECT_NE(r.err.find("--trace " + c.trace + " " + c.says), std::string::npos) << "got: " << r.err;
    EXPECT_EQ(fs::exists(c.named), existed) << c.named;
    if (existed) {
      EXPECT_EQ(read_file(c.named), before) << c.named;
    }
    EXPECT_EQ(read_file(s.text_path), "1\n");
  }
}

// A standard descriptor closed by the caller is not handed to the next file
// muro-host opens. Standard output closed: the diff does not go into the
// trace, and is written (to nowhere) rather than fail. Standard error
// closed: the program's standard output, which in filter mode is muro-host's
// standard error, does not go into the trace either (the faulty peer says
// "waiting" there, then ends with 94 as its standard input is empty).
TEST(HostEndToEnd, AClosedStandardDescriptorIsNotTakenByTheTrace) {
  Doubler d;
  EditorSession& s = d.session;
  const std::string trace = s.dir.file("trace");
  struct Case {
    const char* closes;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
  } cases[] = {
      {"exec 1>&-", {"--program", s.program, "--pick", "1", "--diff", "--trace", trace, s.text_path}, {}, 0},
      {"exec 2>&-", {"--program", bin_dir() + "/muro_bad_child", "--menu-answer", "0,1", "--trace", trace, "-"},
       {"MURO_BAD_CHILD=put-on-input"}, 94},
  };
  for (const Case& c : cases) {
    write_file(s.text_path, "1\n2\n");
    fs::remove(trace);
    std::vector<std::string> argv = {"/bin/sh", "-c", std::string(c.closes) + "; exec \"$@\"", "sh", host()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunResult r = run_program(argv, "1\n", c.env);
    EXPECT_EQ(r.status, c.status) << c.closes << ": " << r.err;
    std::string lines = read_file(trace);
    EXPECT_TRUE(lines.starts_with("host_present\n")) << c.closes << ": " << lines;
    for (std::size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1)
      EXPECT_EQ(lines.compare(at, 5, "host_"), 0) << c.closes << ": " << lines.substr(at);
    EXPECT_EQ(read_file(s.text_path), "1\n2\n") << c.closes;
  }
}

// A short run's program starts on muro-host's CPU, and a long one's where
// the kernel puts it: either way, once the program hears from muro-host,
// both may run on every CPU muro-host was started with.
TEST(HostEndToEnd, TheProgramMayRunWhereMuroHostMayOnceItHearsFromIt) {
  TempDir dir;
  std::string own = read_file("/proc/self/status");
  own = own.substr(own.find("Cpus_allowed_list:"));
  own = own.substr(0, own.find('\n'));
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"short run", "1\n"},
      {"long run", [] {
         std::string lines;
         for (int i = 0; i < 16 * 1024; ++i) lines += "1\n";
         return lines;
       }()},
  };
  for (const Case& c : cases) {
    const std::string cpus = dir.file("cpus");
    fs::remove(cpus);
    RunResult r = run_program({host(), "--program", bin_dir() + "/muro_bad_child", "--menu-answer", "0,1", "-"},
                              c.text, {"MURO_BAD_CHILD=cpus", "MURO_BAD_CHILD_CPUS=" + cpus});
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(read_file(cpus), own + "\n" + own + "\n") << c.what << " (the program's, then muro-host's)";
  }
}

// A link still held once the program ended is said even with --quiet, as
// a warning and not a note of what the run did; the result stands.
TEST(HostEndToEnd, ALinkStillHeldIsSaidEvenWhenQuiet) {
  TempDir dir;
  const std::string text = dir.file("text.txt");
  write_file(text, "1\n");
  RunResult r = run_program({host(), "--program", bin_dir() + "/muro_bad_child", "--menu-answer", "0,1", "--quiet",
                             text},
                            "", {"MURO_BAD_CHILD=leave-holder", "MURO_BAD_CHILD_HOLDERS=" + dir.file("holders")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "muro-host: a process started by muro_bad_child still held the link after muro_bad_child "
                   "ended; closed it\n");
  EXPECT_EQ(read_file(text), "rewritten\n");
}

// A text it cannot take, or a program that cannot start: the input comes
// back whole. More than the editor can hold (32767 lines of 2047 bytes) is
// refused without reading it all in, yet given back whole too.
TEST(HostEndToEnd, FilterModeGivesTheInputBackWhenItCannotConvert) {
  Doubler d;
  const std::string nothing_here = d.session.dir.file("nothing-here");
  std::string huge;
  const std::string line = std::string(99, '7') + "\n";
  while (huge.size() <= 32767u * 2049u) huge += line;
  struct Case {
    std::string program;
    std::string input;
    std::string says;
  } cases[] = {
      {d.session.program, "5\n" + std::string(3000, '1') + "\n", "standard input:2: line of 3000 bytes"},
      {nothing_here, "5\n", "cannot start " + nothing_here + ": No such file"},
      {d.session.program, huge, "standard input: is larger than the 67139583 bytes"},
  };
  for (const Case& c : cases) {
    RunResult r = run_program({host(), "--program", c.program, "--pick", "1", "-"}, c.input);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_TRUE(r.out == c.input) << c.says << ": " << r.out.size() << " bytes out of " << c.input.size();
    EXPECT_TRUE(one_host_line(r.err)) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// A large text file is taken in on a thread of its own while the program
// starts; what comes out is what the same bytes give through a pipe, read
// where muro-host runs. A text it cannot hold is given back whole from
// either, and a file is left as it was.
// Long lines that the program leaves alone travel to it from the text
// itself (not copied into the answer) and stay where they were read; a
// large file is mapped. Each comes out whole, the last one without a line
// break too, whether the text came through a pipe, as a file on standard
// input or as the file saved.
TEST(HostEndToEnd, LongLinesLeftAloneComeOutWholeFromAPipeAndAFile) {
  Doubler d;
  std::string text, converted;
  for (int i = 0; i < 301; ++i) {
    std::string number = std::to_string(i);
    if (i % 2 == 0) {
      std::string line = "x" + number + std::string(2047 - 1 - number.size(), 'y');  // the longest
      text += line;
      converted += line;
    } else {
      text += number;
      converted += std::to_string(2 * i);
    }
    if (i < 300) {
      text += "\n";
      converted += "\n";
    }
  }
  ASSERT_GT(text.size(), 256u * 1024);  // mapped, and taken in on a thread of its own
  RunResult piped = d.filter(text);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(piped.out == converted) << piped.out.size() << " bytes, not " << converted.size();

  std::string file = d.session.dir.file("long.txt");
  write_file(file, text);
  RunResult redirected = run_program({"/bin/sh", "-c", "exec \"$0\" --program \"$1\" --pick 1 - < \"$2\"",
                                      host(), d.session.program, file});
  EXPECT_EQ(redirected.status, 0) << redirected.err;
  EXPECT_TRUE(redirected.out == converted) << redirected.out.size() << " bytes, not " << converted.size();
  RunResult saved = run_program({host(), "--program", d.session.program, "--pick", "1", file});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_TRUE(read_file(file) == converted);
}

TEST(HostEndToEnd, ALargeTextFileConvertsAsThePipedTextDoes) {
  Doubler d;
  std::string text;
  for (int i = 0; text.size() < 400 * 1024; ++i)
    text += i % 5 == 0 ? "heading " + std::to_string(i) + "\r\n" : "  " + std::to_string(i) + ",125 cm\n";
  RunResult piped = d.filter(text);
  ASSERT_EQ(piped.status, 0) << piped.err;
  ASSERT_NE(piped.out, text);

  std::string file = d.session.dir.file("large.txt");
  auto from_file = [&](const std::string& name) {
    return run_program({"/bin/sh", "-c", "exec \"$0\" --program \"$1\" --pick 1 - < \"$2\"", host(),
                        d.session.program, name});
  };
  write_file(file, text);
  RunResult redirected = from_file(file);
  EXPECT_EQ(redirected.status, 0) << redirected.err;
  EXPECT_TRUE(redirected.out == piped.out) << redirected.out.size() << " bytes, not " << piped.out.size();
  RunResult saved = run_program({host(), "--program", d.session.program, "--pick", "1", file});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_TRUE(read_file(file) == piped.out);

  const std::string bad = text + std::string(3000, '1') + "\n";
  write_file(file, bad);
  RunResult refused = from_file(file);
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(refused.out == bad) << refused.out.size() << " bytes out of " << bad.size();
  EXPECT_TRUE(one_host_line(refused.err)) << refused.err;
  EXPECT_NE(refused.err.find("line of 3000 bytes"), std::string::npos) << refused.err;
  refused = run_program({host(), "--program", d.session.program, "--pick", "1", file});
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(read_file(file) == bad);
}

// The fields of each line and their encodings: rules/rules_end_to_end_test.cc.
TEST(HostEndToEnd, ListShowsTheRulesOfTheProgramThatWouldRun) {
  EditorSession s;
  s.set_rules("; comment\ncm \x81\xA8 inch\t/2.54\t%.2f in\n\x8A\xB7\x8E\x5A\xCA\xDF\xC0\xB0\xDD\t*1\n\t*3\n");
  const std::string listed = "1\tcm \xE2\x86\x92 inch\t/2.54\t%.2f in\n2\t換算ﾊﾟﾀｰﾝ\t*1\t%f\n3\t\t*3\t%f\n";
  RunResult r = run_program({host(), "--program", s.program, "--list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, listed);

  // Without --program: the rules of the vizuzi beside muro-host, whatever
  // that folder's vizuzi.cfg holds (a build keeps a user's edits there).
  r = run_program({host(), "--list"});
  RunResult beside = run_program({host(), "--program", bin_dir() + "/vizuzi", "--list"});
  EXPECT_EQ(r.status, beside.status) << r.err;
  EXPECT_EQ(r.out, beside.out);
  EXPECT_NE(r.err.find(" " + fs::canonical(bin_dir()).string() + "/vizuzi.cfg"), std::string::npos) << r.err;

  // Through a symbolic link, the list and the run both take the rules
  // beside the file the link leads to.
  std::string link = s.dir.file("linked");
  fs::create_symlink(s.program, link);
  r = run_program({host(), "--program", link, "--list"});
  EXPECT_EQ(r.out, listed);
  r = run_program({host(), "--program", link, "--pick", "3", "-"}, "4\n");
  EXPECT_EQ(r.out, "12.000000\n");

  fs::remove(s.program + ".cfg");
  r = run_program({host(), "--program", s.program, "--list"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(one_host_line(r.err)) << r.err;
  EXPECT_NE(r.err.find("no rule file " + s.program + ".cfg to list"), std::string::npos) << r.err;

  r = run_program({host(), "--program", s.dir.file("absent"), "--list"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(one_host_line(r.err)) << r.err;
  EXPECT_NE(r.err.find("cannot start " + s.dir.file("absent") + ": No such file"), std::string::npos) << r.err;
}

TEST(HostEndToEnd, HelpDescribesTheOptionsAndFilterMode) {
  Doubler d;
  RunResult r = run_program({host(), "--program", d.session.program, "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: muro-host [OPTION]... FILE\n", 0), 0u);
  for (const char* option : {"--pick", "--menu-answer", "--list", "--cursor", "--block ",
                             "--block-follows-cursor", "--program", "--trace", "--backup",
                             "--timeout", "--rules", "--check-rules", "--encoding", "the input unchanged",
                             "In use: rules from "})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  // Every line fits 80 columns, but for a path too long to fit anywhere.
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (line.find(' ', line.find_first_not_of(' ')) != std::string::npos) {
      EXPECT_LE(line.size(), 80u) << line;
    }
}

}  // namespace
