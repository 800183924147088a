// The terminal pick-list for real: muro-host runs in a tmux pane, keys are
// typed with send-keys and the screen is read with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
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
  void keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", "t"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
  }
  // Waits up to ten seconds for `text` on the screen.
  bool shows(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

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
  std::string command(const std::string& program = "") {
    return "LANG=C.UTF-8 " + bin_dir() + "/muro-host --program " +
           (program.empty() ? session.program : program) + " " + session.text_path;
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

TEST_F(PickListTest, CtrlCRestoresTheTerminalAndLeavesTheFile) {
  Pane pane(command());
  ASSERT_TRUE(pane.shows("換算ﾊﾟﾀｰﾝ")) << pane.screen();
  pane.keys({"C-c"});
  ASSERT_TRUE(pane.shows("exit=130")) << pane.screen();
  EXPECT_TRUE(pane.shows("tty=2")) << pane.screen();
  EXPECT_TRUE(pane.shows("muro-host: interrupted; " + session.text_path + " left as it was"))
      << pane.screen();
  EXPECT_EQ(text(), TEXT);
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Ten rules in a pane of 30 columns and 8 rows: five items fit, the list
// scrolls with the selection, and no line wraps (a wrapped line would leave
// a second title behind at the next drawing).
TEST_F(PickListTest, ASmallTerminalScrollsTheListWithTheSelection) {
  std::string rules;
  for (int n = 1; n <= 10; ++n) rules += "rule " + std::to_string(n) + "\t*" + std::to_string(n) + "\t%.0f x\n";
  session.set_rules(rules);
  Pane pane(command(), 30, 8);
  ASSERT_TRUE(pane.started);
  ASSERT_TRUE(pane.shows("1-5 of 10")) << pane.screen();
  EXPECT_EQ(pane.screen().find("rule 6"), std::string::npos) << pane.screen();

  pane.keys({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down"});
  ASSERT_TRUE(pane.shows("6-10 of 10")) << pane.screen();
  std::string screen = pane.screen();
  EXPECT_NE(screen.find("10 rule 10"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(" 5 rule 5"), std::string::npos) << screen;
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
  EXPECT_NE(screen.find(" 2 trunca"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("truncat"), std::string::npos) << "wider than 6 columns:\n" << screen;
  ASSERT_TRUE(pane.shows("exit=2")) << pane.screen();
  EXPECT_TRUE(pane.shows("tty=2")) << pane.screen();
  EXPECT_TRUE(pane.shows("muro_bad_child was killed by signal 9")) << pane.screen();
  EXPECT_EQ(text(), TEXT);
}

}  // namespace

// A rule file in UTF-8 shows as readably as one in Shift-JIS, under the
// Shift-JIS title.
TEST_F(PickListTest, Utf8LabelsShowReadablyUnderTheTitle) {
  session.set_rules("cm → inch\t/2.54\t%.2f in\n坪 → 平方メートル\t*3.305785\t%.2f m2\n");
  Pane pane(command());
  ASSERT_TRUE(pane.started);
  ASSERT_TRUE(pane.shows("換算ﾊﾟﾀｰﾝ")) << pane.screen();
  std::string screen = pane.screen();
  EXPECT_NE(screen.find(" 1 cm → inch\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" 2 坪 → 平方メートル\n"), std::string::npos) << screen;
  pane.keys({"Down", "Enter"});
  ASSERT_TRUE(pane.shows("exit=0")) << pane.screen();
  EXPECT_EQ(text(), "839.67 m2\nnote\n");
}
