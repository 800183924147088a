#include "muro-host/menu/pick_layout.h"

#include <gtest/gtest.h>

#include <clocale>
#include <regex>
#include <string>
#include <vector>

#include "muro-host/text/locale_text.h"

namespace {

// The drawing as the screen shows it: escape sequences dropped, one string
// a line.
std::vector<std::string> screen_lines(const PickDrawing& drawing) {
  std::string plain = std::regex_replace(drawing.bytes, std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), "");
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = plain.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(plain.substr(start, at - start));
  lines.push_back(plain.substr(start));
  return lines;
}

struct PickLayout : ::testing::Test {
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    texts.title = "換算ﾊﾟﾀｰﾝ";
    texts.labels = {"cm → inch", "inch → cm", "by zero"};
    texts.width = 20;
  }
  std::vector<std::string> draw(int rows, int columns, int current = 1) {
    PickState state;
    state.count = static_cast<int>(texts.labels.size());
    state.current = current;
    ItemWindow window;
    PickDrawing drawing = draw_pick_list(texts, state, &window, {rows, columns});
    std::vector<std::string> lines = screen_lines(drawing);
    EXPECT_EQ(lines.size(), drawing.widths.size());
    EXPECT_LE(lines.size(), static_cast<std::size_t>(rows)) << "taller than the terminal";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(locale_text_columns(lines[i]), drawing.widths[i]) << lines[i];
      EXPECT_LT(drawing.widths[i], static_cast<std::size_t>(columns)) << "reaches the last column: " << lines[i];
    }
    return lines;
  }
  PickTexts texts;
};

TEST_F(PickLayout, TitleItemsAndHelpAtFullSize) {
  std::vector<std::string> lines = draw(24, 80);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], " 換算ﾊﾟﾀｰﾝ");
  EXPECT_EQ(lines[1], "  1 cm → inch           ");  // padded to the asked width of 20
  EXPECT_EQ(lines[3], "  3 by zero             ");
  EXPECT_EQ(lines[4], "  arrows or number: move   Enter: choose   Esc or q: leave");
}

// The previews stand beside the longest label; one not in yet leaves its
// place empty. On a narrow terminal the labels give up room to them, a
// preview that does not fit drops the sample line first, and what still
// does not fit is cut with the mark, never to a bare cut number.
TEST_F(PickLayout, PreviewsBesideTheLabelsDropTheSampleThenCutWithAMark) {
  texts.preview_note = "line 3";
  texts.preview_lead = "1,500 → ";
  texts.previews = {"590.55 in", "", "Divide by 0"};
  texts.cut_mark = "…";
  struct Case {
    int columns;
    std::vector<std::string> items;
  } cases[] = {
      {80, {"  1 cm → inch  1,500 → 590.55 in", "  2 inch → cm", "  3 by zero    1,500 → Divide by 0"}},
      {36, {"  1 cm → inch  1,500 → 590.55 in", "  2 inch → cm", "  3 by zero    1,500 → Divide by 0"}},
      {30, {"  1 cm → inch  590.55 in", "  2 inch → cm", "  3 by zero    Divide by 0"}},
      {26, {"  1 cm → inch  590.55 in", "  2 inch → cm", "  3 by zero    Divide by…"}},
      {24, {"  1 cm → in…  590.55 in", "  2 inch → …", "  3 by zero   Divide b…"}},
      {20, {"  1 cm → …  590.55…", "  2 inch …", "  3 by ze…  Divide…"}},
  };
  EXPECT_EQ(draw(24, 80)[0], " 換算ﾊﾟﾀｰﾝ  preview of line 3");
  for (const Case& c : cases) {
    std::vector<std::string> lines = draw(24, c.columns);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - 1), c.items) << c.columns << " columns";
  }
  // Where the locale has no "…", the mark it is given.
  texts.cut_mark = "~";
  EXPECT_EQ(draw(24, 20)[1], "  1 cm → ~  590.55~");
}

// A rule with a problem is marked before its number, the key help says
// what the mark means where it fits, and the selected item's problem shows
// on a line of its own below the list, cut with the mark; with fewer than
// four rows that line goes first.
TEST_F(PickLayout, ARuleWithAProblemIsMarkedAndItsProblemShownWhenSelected) {
  texts.problems = {"", "", "there is no number after the '/', so the factor reads as 0"};
  texts.cut_mark = "…";
  texts.width = 10;
  struct Case {
    int rows, columns, current;
    std::vector<std::string> lines;
  } cases[] = {
      {24, 100, 3,
       {" 換算ﾊﾟﾀｰﾝ", "  1 cm → inch ", "  2 inch → cm ", "! 3 by zero   ",
        "! there is no number after the '/', so the factor reads as 0",
        "  arrows or number: move   Enter: choose   Esc or q: leave   !: the rule has a problem"}},
      {24, 40, 3,
       {" 換算ﾊﾟﾀｰﾝ", "  1 cm → inch ", "  2 inch → cm ", "! 3 by zero   ",
        "! there is no number after the '/', so…", "  Enter: choose  Esc: leave  !: problem"}},
      {24, 40, 1,
       {" 換算ﾊﾟﾀｰﾝ", "  1 cm → inch ", "  2 inch → cm ", "! 3 by zero   ", "",
        "  Enter: choose  Esc: leave  !: problem"}},
      {4, 40, 3, {" 換算ﾊﾟﾀｰﾝ  3-3 of 3", "! 3 by zero   ", "! there is no number after the '/', so…",
                  "  Enter: choose  Esc: leave  !: problem"}},
      {3, 40, 3, {" 換算ﾊﾟﾀｰﾝ  3-3 of 3", "! 3 by zero   ", "  Enter: choose  Esc: leave  !: problem"}},
      {24, 20, 3, {" 換算ﾊﾟﾀｰﾝ", "  1 cm → inch ", "  2 inch → cm ", "! 3 by zero   ", "! there is no numb…",
                   " Esc: leave"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(draw(c.rows, c.columns, c.current), c.lines) << c.rows << "x" << c.columns << " item " << c.current;
}

TEST_F(PickLayout, KeyHelpShortensAndStillSaysHowToLeave) {
  struct Case {
    int columns;
    const char* help;
  } cases[] = {
      {80, "  arrows or number: move   Enter: choose   Esc or q: leave"},
      {59, "  arrows or number: move   Enter: choose   Esc or q: leave"},
      {58, "  arrows, number: move  Enter: choose  Esc: leave"},
      {30, "  Enter: choose  Esc: leave"},
      {20, " Esc: leave"},
      {8, " Esc: l"},
  };
  for (const Case& c : cases) EXPECT_EQ(draw(6, c.columns).back(), c.help) << c.columns;
}

// Few rows: the title goes first, then the help; the selection always shows.
TEST_F(PickLayout, FewRowsStillShowTheSelectedItem) {
  struct Case {
    int rows;
    std::vector<std::string> lines;
  } cases[] = {
      {4, {" 換算ﾊﾟﾀｰﾝ  2-3 of 3", "  2 inch → cm ", "  3 by zero   ", "  Enter: choose  Esc: leave"}},
      {3, {" 換算ﾊﾟﾀｰﾝ  3-3 of 3", "  3 by zero   ", "  Enter: choose  Esc: leave"}},
      {2, {"  3 by zero   ", "  Enter: choose  Esc: leave"}},
      {1, {"  3 by zero   "}},
  };
  texts.width = 10;
  for (const Case& c : cases) EXPECT_EQ(draw(c.rows, 30, 3), c.lines) << c.rows << " rows";
}

TEST_F(PickLayout, AnEmptyListSaysSo) {
  texts.labels.clear();
  std::vector<std::string> lines = draw(6, 30);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "  (no rules)");
}

}  // namespace
