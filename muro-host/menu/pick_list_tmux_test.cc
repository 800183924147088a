// The terminal pick-list for real: muro-host runs in a tmux pane, keys are
// typed with send-keys and the screen is read with capture-pane.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/editor_session.h"

namespace {

const std::vector<std::string> UTF8_ENV = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};

std::string find_tmux() {
  for (const char* path : {"/usr/bin/tmux", "/usr/local/bin/tmux", "/bin/tmux"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

// One tmux server of its own, with one pane running `command` and then
// reporting its exit status and whether the terminal has echo and
// canonical input back ("tty=2").
struct Pane {
  explicit Pane(const std::string& command, int columns = 100, int rows = 32) {
    static int serial = 0;
    socket = "muro-host-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    // The trap keeps the pane's shell alive when Ctrl-C ends the command.
    std::string script = "trap : INT; " + command +
                         "; echo \"exit=$?\"; echo \"tty=$(stty -a | tr ' ' '\\n' | grep -c -x -e icanon -e echo)\"; "
                         "sleep 60";
    started = tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "-s", "t", script}).status == 0;
  }
  ~Pane() { tmux({"kill-server"}); }

  RunResult tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {find_tmux(), "-L", socket});
    return run_program(args, "", UTF8_ENV);
  }
  std::string screen() { return tmux({"capture-pane", "-p", "-t", "t"}).out; }
  // The screen with its wrapped lines joined.
  std::string joined() { return tmux({"capture-pane", "-p", "-J", "-t", "t"}).out; }
  // The screen and the lines scrolled off it.
  std::string everything() { return tmux({"capture-pane", "-p", "-S", "-", "-t", "t"}).out; }
  void keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", "t"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
  }
  // Waits up to ten seconds for the screen to satisfy `seen`.
  template <class Seen>
  bool until(Seen&& seen) {
    for (int i = 0; i < 200; ++i) {
      if (seen(screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Waits up to ten seconds for `text` on the screen.
  bool shows(const std::string& text) {
    return until([&](const std::string& screen) { return screen.find(text) != std::string::npos; });
  }

  // The pane's title, as the programs in it set it.
  std::string title() { return tmux({"display-message", "-p", "-t", "t", "#{pane_title}"}).out; }

  std::string socket;
  bool started = false;
};

// Three rules with Japanese labels; each prints its result with its own unit.
struct PickListTest : ::testing::Test {
  void SetUp() override {
    if (find_tmux().empty()) GTEST_SKIP() << "tmux is not installed: the terminal pick-list is not tested";
    session.set_rules(
        "cm \x81\xA8 inch\t/2.54\t%.2f in\n"
        "inch \x81\xA8 cm\t*2.54\t%.2f cm\n"
        "km \x81\xA8 \x83\x7D\x83\x43\x83\x8B\t/1.609344\t%.3f mi\n");
    write_file(session.text_path, TEXT);
  }
  std::string command(const std::string& program = "", const std::string& options = "") {
    return "LANG=C.UTF-8 " + bin_dir() + "/muro-host --program " +
           (program.empty() ? session.program : program) + " " + options + " " + session.text_path;
  }
  std::string text() { return read_file(session.text_path); }

  static constexpr const char* TEXT = "254\nnote\n";
  EditorSession session;
};

TEST_F(PickListTest, ShowsTitleAndLabelsAndChoosesWithArrowsOrNumber) {
  struct Case {
    std::vector<std::string> keys;
    const char* text_after;
  } cases[] = {
      {{"Enter"}, "100.00 in\nnote\n"},
      {{"Down", "Down", "Enter"}, "157.828 mi\nnote\n"},
      {{"Down", "Down", "Down", "Up", "Enter"}, "645.16 cm\nnote\n"},
      {{"3", "Enter"}, "157.828 mi\nnote\n"},
  };
  for (const Case& c : cases) {
    write_file(session.text_path, TEXT);
    Pane pane(command());
    ASSERT_TRUE(pane.started);
    ASSERT_TRUE(pane.shows("換算ﾊﾟﾀｰﾝ")) << pane.screen();
    std::string screen = pane.screen();
    EXPECT_NE(screen.find("1 cm → inch"), std::string::npos) << screen;
    EXPECT_NE(screen.find("2 inch → cm"), std::string::npos) << screen;
    EXPECT_NE(screen.find("3 km → マイル"), std::string::npos) << screen;
    pane.keys(c.keys);
    ASSERT_TRUE(pane.shows("exit=0")) << pane.screen();
    EXPECT_TRUE(pane.shows("tty=2")) << pane.screen();
    EXPECT_EQ(pane.screen().find("換算ﾊﾟﾀｰﾝ"), std::string::npos) << "the list stays on the screen";
    EXPECT_EQ(text(), c.text_after) << c.keys.back();
  }
}

TEST_F(PickListTest, EscOrQLeavesWithoutAChoice) {
  for (const char* key : {"Escape", "q"}) {
    Pane pane(command());
    ASSERT_TRUE(pane.shows("換算ﾊﾟﾀｰﾝ")) << pane.screen();
    pane.keys({"Down", key});
    ASSERT_TRUE(pane.shows("exit=0")) << key << "\n" << pane.screen();
    EXPECT_TRUE(pane.shows("tty=2")) << pane.screen();
    EXPECT_EQ(text(), TEXT) << key;
  }
}

// The list is off the screen before the message, at any size.
TEST_F(PickListTest, CtrlCTakesTheListAwayRestoresTheTerminalAndLeavesTheFile) {
  for (int rows : {32, 6}) {
    Pane pane(command(), 100, rows);
    ASSERT_TRUE(pane.shows("254 → 100.00 in")) << pane.screen();
    pane.keys({"C-c"});
    ASSERT_TRUE(pane.shows("exit=130")) << pane.screen();
    EXPECT_TRUE(pane.shows("tty=2")) << pane.screen();
    std::string screen = pane.screen();
    EXPECT_NE(screen.find("muro-host: interrupted; " + session.text_path + " left as it was"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("換算ﾊﾟﾀｰﾝ"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("inch"), std::string::npos) << screen;
    EXPECT_EQ(text(), TEXT);
  }
}

// /proc/PID/stat, or "" when there is no such process.
std::string read_proc_stat(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string stat;
  std::getline(in, stat);
  return stat;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Ten rules in a pane of 30 columns and 8 rows: six items fit between the
// title and the help, the list scrolls with the selection, and no line
// wraps (a wrapped line would leave a second title behind at the next
// drawing).
TEST_F(PickListTest, ASmallTerminalScrollsTheListWithTheSelection) {
  std::string rules;
  for (int n = 1; n <= 10; ++n) rules += "rule " + std::to_string(n) + "\t*" + std::to_string(n) + "\t%.0f x\n";
  session.set_rules(rules);
  Pane pane(command(), 30, 8);
  ASSERT_TRUE(pane.started);
  ASSERT_TRUE(pane.shows("1-6 of 10")) << pane.screen();
  EXPECT_EQ(pane.screen().find("rule 7"), std::string::npos) << pane.screen();

  pane.keys({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down"});
  ASSERT_TRUE(pane.shows("5-10 of 10")) << pane.screen();
  std::string screen = pane.screen();
  EXPECT_NE(screen.find("10 rule 10"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(" 4 rule 4"), std::string::npos) << screen;
  EXPECT_EQ(occurrences(screen, "換算ﾊﾟﾀｰﾝ"), 1u) << screen;

  pane.keys({"Enter"});
  ASSERT_TRUE(pane.shows("exit=0")) << pane.screen();
  EXPECT_TRUE(pane.shows("tty=2")) << pane.screen();
  EXPECT_EQ(pane.screen().find("換算ﾊﾟﾀｰﾝ"), std::string::npos) << pane.screen();
  EXPECT_EQ(text(), "2540 x\nnote\n");
}

// The fake program asks for a list 6 columns wide with a longer label, then
// is killed while the list is shown.
TEST_F(PickListTest, AProgramThatDiesDuringTheListGivesTheTerminalBack) {
  Pane pane("MURO_BAD_CHILD=menu-then-die " + command(bin_dir() + "/muro_bad_child"));
  ASSERT_TRUE(pane.shows("Title")) << pane.screen();
  std::string screen = pane.screen();
  EXPECT_NE(screen.find(" 2 trunc…"), std::string::npos) << "not cut with the mark:\n" << screen;
  EXPECT_EQ(screen.find("truncat"), std::string::npos) << "wider than 6 columns:\n" << screen;
  ASSERT_TRUE(pane.shows("exit=2")) << pane.screen();
  EXPECT_TRUE(pane.shows("tty=2")) << pane.screen();
  EXPECT_TRUE(pane.shows("muro_bad_child was killed by signal 9")) << pane.screen();
  EXPECT_EQ(text(), TEXT);
}

// The screen line that starts with `start` (after leading spaces), or "".
std::string line_starting(const std::string& screen, const std::string& start) {
  std::size_t from = 0;
  while (from < screen.size()) {
    std::size_t end = screen.find('\n', from);
    if (end == std::string::npos) end = screen.size();
    std::string line = screen.substr(from, end - from);
    std::size_t text = line.find_first_not_of(' ');
    if (text != std::string::npos && line.compare(text, start.size(), start) == 0) return line;
    from = end + 1;
  }
  return "";
}

// Beside each label, what the rule makes of the sample line: the cursor's
// when it is numeric, else the first numeric line; a faulting rule shows
// its fault; no numeric line, no previews, and no program started for
// them. Each start of the program leaves a line in `starts`: the run's,
// then one for each preview.
TEST_F(PickListTest, PreviewsWhatEachRuleMakesOfTheSampleLine) {
  session.set_rules(
      "cm \x81\xA8 inch\t/2.54\t%.2f in\n"
      "by zero\t/0\t%.2f\n"
      "tax\t*1.1\t%.0f\x89\x7E\n");
  std::string wrapper = session.dir.file("wrapper");
  std::string starts = session.dir.file("starts");
  write_file(wrapper, "#!/bin/sh\necho start >> '" + starts + "'\nexec '" + session.program + "'\n");
  chmod(wrapper.c_str(), 0755);
  struct Case {
    const char* text;
    const char* cursor;
    const char* title;     // nullptr: no previews
    const char* previews[3];
  } cases[] = {
      {"note\n120\n-3\n", "2", "preview of line 2", {"120 → 47.24 in", "120 → Divide by 0", "120 → 132円"}},
      {"note\n120\n-3\n", "3", "preview of line 3", {"-3 → -1.18 in", "-3 → Divide by 0", "-3 → -3円"}},
      {"note\n120\n-3\n", "1", "preview of line 2", {"120 → 47.24 in", "120 → Divide by 0", "120 → 132円"}},
      {"  0 cm\n", "1", "preview of line 1", {"0 cm → 0.00 in", "0 cm → Domain", "0 cm → 0円"}},
      {"note\nend\n", "1", nullptr, {}},
  };
  for (const Case& c : cases) {
    write_file(session.text_path, c.text);
    write_file(starts, "");
    Pane pane(command(wrapper, std::string("--cursor ") + c.cursor));
    ASSERT_TRUE(pane.started);
    // The key help is the list's last line: the whole list is drawn, its
    // title saying whether previews are coming.
    ASSERT_TRUE(pane.shows("Esc or q: leave")) << pane.screen();
    const char* labels[] = {"1 cm → inch", "2 by zero", "3 tax"};
    if (c.title) {
      // The previews come in whatever order their runs end.
      for (const char* preview : c.previews) ASSERT_TRUE(pane.shows(preview)) << c.text << pane.screen();
      std::string screen = pane.screen();
      EXPECT_NE(line_starting(screen, "換算ﾊﾟﾀｰﾝ").find(c.title), std::string::npos) << screen;
      for (int i = 0; i < 3; ++i) {
        std::string line = line_starting(screen, labels[i]);
        EXPECT_NE(line.find(c.previews[i]), std::string::npos) << c.text << "\n" << screen;
      }
    } else {
      std::string screen = pane.screen();
      EXPECT_EQ(screen.find("preview"), std::string::npos) << screen;
      EXPECT_EQ(line_starting(screen, "1 cm → inch"), "  1 cm → inch") << screen;
    }
    pane.keys({"Escape"});
    ASSERT_TRUE(pane.shows("exit=0")) << pane.screen();
    EXPECT_EQ(text(), c.text) << "a preview changed the text";
    // The run started the program once, and each preview once more.
    EXPECT_EQ(occurrences(read_file(starts), "start\n"), c.title ? 4u : 1u) << c.text;
  }
}

// Numeric lines that hold no number ("- 牛乳 2本", "---") are rewritten by
// whichever rule is chosen: the title says so, and which, before the
// choice; lines outside the block do not count.
TEST_F(PickListTest, TheTitleWarnsOfLinesThatHoldNoNumber) {
  write_file(session.text_path, "- \x8B\x8D\x93\xFB 2\x96\x7B\n254\n---\nnote\n");
  struct Case {
    const char* options;
    const char* warning;  // nullptr: none
  } cases[] = {
      {"", "(2 lines hold no number and will be rewritten: 1, 3)"},
      {"--block 2:3", "(1 line holds no number and will be rewritten: 3)"},
      {"--block 2:2", nullptr},
  };
  for (const Case& c : cases) {
    Pane pane(command("", c.options));
    ASSERT_TRUE(pane.started);
    ASSERT_TRUE(pane.shows("Esc or q: leave")) << pane.screen();
    std::string title = line_starting(pane.screen(), "換算ﾊﾟﾀｰﾝ");
    if (c.warning) {
      EXPECT_NE(title.find(c.warning), std::string::npos) << c.options << "\n" << pane.screen();
    } else {
      EXPECT_EQ(title.find("no number"), std::string::npos) << c.options << "\n" << pane.screen();
    }
    pane.keys({"Escape"});
    ASSERT_TRUE(pane.shows("exit=0")) << pane.screen();
  }
}

// With --rules the previews come from the rule file given, as the run does.
TEST_F(PickListTest, PreviewsFollowTheRuleFileGiven) {
  write_file(session.dir.file("mine.cfg"), "half\t/2\t%g\n");
  Pane pane("XDG_CONFIG_HOME=" + session.dir.file("config") + " TMPDIR=" + session.dir.path + " " +
            command("", "--rules " + session.dir.file("mine.cfg")));
  ASSERT_TRUE(pane.shows("1 half  254 → 127")) << pane.screen();
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.shows("exit=0")) << pane.screen();
  EXPECT_EQ(text(), "127\nnote\n");
}

// A program whose previews hang: the first start (the run itself) is the
// real vizuzi, every later one (a preview) sleeps. The list works all the
// same, and its end ends the hung previews.
TEST_F(PickListTest, PreviewsThatHangNeitherHoldNorOutliveTheList) {
  std::string wrapper = session.dir.file("wrapper");
  std::string hung = session.dir.file("hung");
  write_file(wrapper, "#!/bin/sh\nif mkdir '" + session.dir.file("started") + "' 2>/dev/null; then exec '" +
                          session.program + "'; fi\necho $$ >> '" + hung + "'\nexec sleep 30\n");
  chmod(wrapper.c_str(), 0755);
  write_file(session.text_path, "note\n120\n");
  Pane pane(command(wrapper, "--cursor 2"));
  ASSERT_TRUE(pane.shows("3 km → マイル")) << pane.screen();
  // All three previews hang while the list waits for a key.
  std::string pids;
  for (int i = 0; i < 200 && occurrences(pids, "\n") < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pids = access(hung.c_str(), F_OK) == 0 ? read_file(hung) : "";
  }
  ASSERT_EQ(occurrences(pids, "\n"), 3u) << "the previews did not start: " << pids;
  EXPECT_EQ(line_starting(pane.screen(), "1 cm → inch").find("47.24"), std::string::npos);
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.shows("exit=0")) << pane.screen();
  EXPECT_EQ(text(), "note\n47.24 in\n");
  // Ended by SIGKILL with the list: each is gone, or a zombie, once the
  // kernel has run its exit, which a loaded machine may take a moment to.
  std::size_t from = 0;
  for (std::size_t end; (end = pids.find('\n', from)) != std::string::npos; from = end + 1) {
    std::string pid = pids.substr(from, end - from);
    std::string stat = read_proc_stat(pid);
    for (int i = 0; i < 100 && !stat.empty() && stat.find(") Z") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      stat = read_proc_stat(pid);
    }
    EXPECT_TRUE(stat.empty() || stat.find(") Z") != std::string::npos) << "preview " << pid << " still runs: " << stat;
  }
}

// Previews whose runs fail show how, where the result would stand: the
// first start (the run itself) is the real vizuzi, every later one (a
// preview) fails its own way. The list works all the same.
TEST_F(PickListTest, PreviewsThatFailSayHowInsteadOfStayingBlank) {
  struct Case {
    const char* preview;  // what a preview's program does
    const char* word;
  } cases[] = {
      {"kill -SEGV $$", "254 → failed: killed by SIGSEGV"},
      {"exit 1", "254 → failed: status 1"},
      {"exec yes", "254 → failed: too much output"},
  };
  for (const Case& c : cases) {
    std::string wrapper = session.dir.file("wrapper");
    std::string started = session.dir.file("started");
    rmdir(started.c_str());
    write_file(wrapper, "#!/bin/sh\nif mkdir '" + started + "' 2>/dev/null; then exec '" + session.program +
                            "'; fi\n" + c.preview + "\n");
    chmod(wrapper.c_str(), 0755);
    write_file(session.text_path, TEXT);
    Pane pane(command(wrapper));
    ASSERT_TRUE(pane.started);
    ASSERT_TRUE(pane.until([](const std::string& screen) { return occurrences(screen, "failed") == 3; }))
        << c.preview << "\n" << pane.screen();
    std::string screen = pane.screen();
    for (const char* label : {"1 cm → inch", "2 inch → cm", "3 km → マイル"})
      EXPECT_NE(line_starting(screen, label).find(c.word), std::string::npos) << c.preview << "\n" << screen;
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.shows("exit=0")) << pane.screen();
    EXPECT_EQ(text(), "100.00 in\nnote\n") << c.preview;
  }
}

// 30 columns and 6 rows: the key help shortens and still says how to
// leave; with two rows the selected item still shows.
TEST_F(PickListTest, TheListFitsASmallTerminal) {
  struct Case {
    int columns, rows;
    std::vector<std::string> shown;
    const char* hidden;
  } cases[] = {
      {30, 6, {"換算ﾊﾟﾀｰﾝ  preview of line 1", "1 cm → inch    100.00 in", "3 km → マイル", "Enter: choose  Esc: leave"}, "arrows"},
      {30, 2, {"3 km → マイル", "Enter: choose  Esc: leave"}, "inch"},
  };
  for (const Case& c : cases) {
    Pane pane(command(), c.columns, c.rows);
    ASSERT_TRUE(pane.started);
    ASSERT_TRUE(pane.shows(c.rows > 2 ? "換算ﾊﾟﾀｰﾝ" : "1 cm → inch")) << pane.screen();
    pane.keys({"Down", "Down"});
    for (const std::string& part : c.shown) EXPECT_TRUE(pane.shows(part)) << part << "\n" << pane.screen();
    EXPECT_EQ(pane.screen().find(c.hidden), std::string::npos) << pane.screen();
    pane.keys({"Escape"});
    ASSERT_TRUE(pane.until([&](const std::string&) {
      return pane.everything().find("exit=0\ntty=2") != std::string::npos;
    })) << pane.everything();
    EXPECT_EQ(text(), TEXT);
  }
}

// A resize redraws the list at once, without a key, to fit the new size:
// each size's drawing whole, the title at most once.
TEST_F(PickListTest, AResizeRedrawsTheListAtOnce) {
  Pane pane(command());
  ASSERT_TRUE(pane.shows("Esc or q: leave")) << pane.screen();
  struct Size {
    const char* columns;
    const char* rows;
    std::vector<std::string> lines;  // whole lines of the screen
    int titles;
  } sizes[] = {
      {"30", "6", {"  1 cm → inch    100.00 in", "  Enter: choose  Esc: leave"}, 1},
      {"40", "2", {"  1 cm → inch    254 → 100.00 in", "  Enter: choose  Esc: leave"}, 0},
      {"100", "32", {"  1 cm → inch    254 → 100.00 in", "  arrows or number: move   Enter: choose   Esc or q: leave"}, 1},
  };
  for (const Size& size : sizes) {
    pane.tmux({"resize-window", "-t", "t", "-x", size.columns, "-y", size.rows});
    bool drawn = pane.until([&](const std::string& screen) {
      for (const std::string& line : size.lines)
        if (("\n" + screen).find("\n" + line + "\n") == std::string::npos) return false;
      return occurrences(screen, "換算ﾊﾟﾀｰﾝ") == static_cast<std::size_t>(size.titles) &&
             occurrences(screen, "cm → inch") == 1;
    });
    EXPECT_TRUE(drawn) << size.columns << "x" << size.rows << "\n" << pane.screen();
  }
  pane.keys({"Down", "Enter"});
  ASSERT_TRUE(pane.shows("exit=0")) << pane.screen();
  EXPECT_EQ(text(), "645.16 cm\nnote\n");
}

// A rule file in UTF-8 shows as readably as one in Shift-JIS, under the
// Shift-JIS title.
TEST_F(PickListTest, Utf8LabelsShowReadablyUnderTheTitle) {
  session.set_rules("cm → inch\t/2.54\t%.2f in\n坪 → 平方メートル\t*3.305785\t%.2f m2\n");
  Pane pane(command());
  ASSERT_TRUE(pane.started);
  ASSERT_TRUE(pane.shows("換算ﾊﾟﾀｰﾝ")) << pane.screen();
  // Both previews in: they come one by one, in no set order.
  ASSERT_TRUE(pane.shows("254 → 839.67 m2")) << pane.screen();
  ASSERT_TRUE(pane.shows("254 → 100.00 in")) << pane.screen();
  std::string screen = pane.screen();
  EXPECT_NE(line_starting(screen, "1 cm → inch").find("254 → 100.00 in"), std::string::npos) << screen;
  EXPECT_NE(line_starting(screen, "2 坪 → 平方メートル").find("254 → 839.67 m2"), std::string::npos) << screen;
  pane.keys({"Down", "Enter"});
  ASSERT_TRUE(pane.shows("exit=0")) << pane.screen();
  EXPECT_EQ(text(), "839.67 m2\nnote\n");
}

// Labels and a format that would retitle the pane and clear its screen:
// the list, the previews and the end-of-run line show their controls as
// escapes, and the pane keeps its title and the list its first lines.
TEST_F(PickListTest, ControlCharactersInRulesReachNoTerminal) {
  session.set_rules(
      "title\x1B]2;pwned\x07\t*2\t%g\n"
      "wipe\x1B[2J\t*3\t%g\x1B]2;pwned too\x07\n");
  Pane pane(command());
  ASSERT_TRUE(pane.started);
  std::string title = pane.title();
  // Both previews in: they come one by one, in no set order.
  ASSERT_TRUE(pane.shows("254 → 762\\x1B]2;pwned too\\x07")) << pane.screen();
  ASSERT_TRUE(pane.shows("254 → 508")) << pane.screen();
  std::string screen = pane.screen();
  EXPECT_NE(line_starting(screen, "換算ﾊﾟﾀｰﾝ"), "") << "the screen was cleared:\n" << screen;
  // Both have problems that the rule checker names, so both are marked.
  EXPECT_NE(line_starting(screen, "! 1 title\\x1B]2;pwned\\x07  254 → 508"), "") << screen;
  EXPECT_NE(line_starting(screen, "! 2 wipe\\x1B[2J"), "") << screen;
  EXPECT_EQ(pane.title(), title);

  pane.keys({"Enter"});
  ASSERT_TRUE(pane.shows("exit=0")) << pane.screen();
  EXPECT_TRUE(pane.shows("muro-host: rule 1 (title\\x1B]2;pwned\\x07): 1 of 1 numeric line changed; saved "))
      << pane.screen();
  EXPECT_EQ(pane.title(), title);
  EXPECT_EQ(pane.title().find("pwned"), std::string::npos) << pane.title();
  EXPECT_EQ(text(), "508\nnote\n");
}

// Standard output a pipe or a file, or standard input one (filter mode):
// the list shows on the controlling terminal, the rule chosen there is the
// one used, and nothing of the list reaches the output.
TEST_F(PickListTest, TheListShowsOnTheTerminalWhenStandardOutputOrInputIsNot) {
  std::string out = session.dir.file("out");
  struct Case {
    std::string options;  // before the file's name
    std::string after;    // after it
    const char* text_after;
    const char* out;  // what `out` holds; nullptr: none is made
  } cases[] = {
      {"--diff", "| cat", TEXT, nullptr},
      {"--diff", "> " + out, TEXT, "+157.828 mi\n"},
      {"", "> " + out, "157.828 mi\nnote\n", ""},
      {"-", "< " + session.text_path + " > " + out, TEXT, "157.828 mi\nnote\n"},
  };
  for (const Case& c : cases) {
    write_file(session.text_path, TEXT);
    unlink(out.c_str());
    std::string run = "LANG=C.UTF-8 " + bin_dir() + "/muro-host --program " + session.program + " " + c.options;
    if (c.options != "-") run += " " + session.text_path;
    Pane pane(run + " " + c.after);
    ASSERT_TRUE(pane.started);
    ASSERT_TRUE(pane.shows("254 → 157.828 mi")) << c.after << "\n" << pane.screen();
    pane.keys({"3", "Enter"});
    ASSERT_TRUE(pane.shows("exit=0")) << c.after << "\n" << pane.screen();
    EXPECT_TRUE(pane.shows("tty=2")) << pane.screen();
    std::string screen = pane.screen();
    EXPECT_EQ(screen.find("換算ﾊﾟﾀｰﾝ"), std::string::npos) << "the list stays on the screen:\n" << screen;
    if (c.options == "--diff" && !c.out) {
      EXPECT_NE(screen.find("+157.828 mi"), std::string::npos) << screen;
    }
    EXPECT_EQ(text(), c.text_after) << c.after;
    if (c.out) {
      std::string written = read_file(out);
      EXPECT_EQ(written.find('\x1b'), std::string::npos) << "the list went to the output: " << written;
      if (*c.out) {
        EXPECT_NE(written.find(c.out), std::string::npos) << written;
      } else {
        EXPECT_EQ(written, "");
      }
    }
  }
}

// Ctrl-C while the list is on /dev/tty: the terminal is given back, the
// list's screen is taken off the terminal and not written to the output.
TEST_F(PickListTest, CtrlCOnTheControllingTerminalKeepsTheOutputClean) {
  std::string out = session.dir.file("out");
  Pane pane(command("", "--diff") + " > " + out);
  ASSERT_TRUE(pane.shows("254 → 100.00 in")) << pane.screen();
  pane.keys({"C-c"});
  ASSERT_TRUE(pane.shows("exit=130")) << pane.screen();
  EXPECT_TRUE(pane.shows("tty=2")) << pane.screen();
  EXPECT_EQ(pane.screen().find("換算ﾊﾟﾀｰﾝ"), std::string::npos) << pane.screen();
  EXPECT_EQ(read_file(out), "");
  EXPECT_EQ(text(), TEXT);
}

// With no controlling terminal (a new session) and neither standard input
// nor output a terminal, the run fails in its one line as before; a filter
// gives its input back whole.
TEST_F(PickListTest, WithoutAControllingTerminalTheRunSaysSoInOneLine) {
  std::string out = session.dir.file("out"), err = session.dir.file("err");
  std::string muro = "LANG=C.UTF-8 setsid -w " + bin_dir() + "/muro-host --program " + session.program;
  struct Case {
    std::string command;
    const char* out;
  } cases[] = {
      {muro + " " + session.text_path + " < /dev/null > " + out + " 2> " + err, ""},
      {muro + " - < " + session.text_path + " > " + out + " 2> " + err, TEXT},
  };
  for (const Case& c : cases) {
    Pane pane(c.command);
    ASSERT_TRUE(pane.started);
    ASSERT_TRUE(pane.shows("exit=2")) << c.command << "\n" << pane.screen();
    EXPECT_EQ(pane.screen().find("換算ﾊﾟﾀｰﾝ"), std::string::npos) << pane.screen();
    std::string said = read_file(err);
    EXPECT_NE(said.find("muro-host: no terminal to show the pick-list on, so nothing was chosen; give --pick N"),
              std::string::npos)
        << said;
    EXPECT_EQ(occurrences(said, "\n"), 1u) << said;
    EXPECT_EQ(read_file(out), c.out);
    EXPECT_EQ(text(), TEXT);
  }
}

// 26 columns and a sample with a comma: the previews drop the sample line
// rather than show a cut number ("1,500 → 59"), and a label cut is marked.
TEST_F(PickListTest, ANarrowTerminalShowsWholeResultsOrMarkedCuts) {
  write_file(session.text_path, "1,500\nnote\n");
  Pane pane(command(), 26, 8);
  ASSERT_TRUE(pane.started);
  // The previews come in whatever order their runs end.
  for (const char* preview : {"590.55 in", "3810.00 cm", "932.057 mi"}) ASSERT_TRUE(pane.shows(preview)) << pane.screen();
  std::string screen = pane.screen();
  EXPECT_NE(line_starting(screen, "1 cm → inch").find("  590.55 in"), std::string::npos) << screen;
  EXPECT_NE(line_starting(screen, "2 inch → cm").find("  3810.00 cm"), std::string::npos) << screen;
  EXPECT_NE(line_starting(screen, "3 km → マ…").find("  932.057 mi"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("→ 59"), std::string::npos) << screen;
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.shows("exit=0")) << pane.screen();
  EXPECT_EQ(text(), "590.55 in\nnote\n");
}

// A rule that the rule checker has a problem with is marked in the list,
// the key help says what the mark means, the problem shows when the rule
// is selected, and the run says it once more before its end-of-run line.
TEST_F(PickListTest, ARuleWithAProblemIsMarkedAndTheRunWarnsOfIt) {
  session.set_rules("cm \x81\xA8 inch\t/2.54\t%.2f in\nhalve /2 %g\n");
  Pane pane(command(), 100, 12);
  ASSERT_TRUE(pane.shows("!: the rule has a problem")) << pane.screen();
  std::string screen = pane.screen();
  EXPECT_NE(line_starting(screen, "! 2 halve /2 %g"), "") << screen;
  EXPECT_NE(line_starting(screen, "1 cm → inch"), "") << screen;
  EXPECT_EQ(screen.find("! there is no tab"), std::string::npos) << "shown for another item:\n" << screen;
  pane.keys({"Down"});
  ASSERT_TRUE(pane.shows("! there is no tab, so the whole line is the label and also the operation")) << pane.screen();
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.shows("exit=0")) << pane.screen();
  screen = pane.joined();
  std::size_t warning = screen.find("muro-host: rule 2 (halve /2 %g): there is no tab, so the whole line is the "
                                    "label and also the operation");
  std::size_t end = screen.find("muro-host: rule 2 (halve /2 %g): 1 of 2 lines changed; saved");
  ASSERT_NE(warning, std::string::npos) << screen;
  EXPECT_NE(screen.find("--check-rules says more", warning), std::string::npos) << screen;
  EXPECT_LT(warning, end) << screen;
  EXPECT_EQ(text(), "254.000000\nnote\n");
}

}  // namespace
