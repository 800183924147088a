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

// The previews stand beside the longest label, each cut at the terminal's
// edge; one not in yet leaves its place empty. On a narrow terminal the
// labels give up room to them.
TEST_F(PickLayout, PreviewsBesideTheLabelsCutToTheWidth) {
  texts.preview_note = "line 3";
  texts.previews = {"120 → 47.24 in", "", "120 → Divide by 0"};
  std::vector<std::string> lines = draw(24, 80);
  EXPECT_EQ(lines[0], " 換算ﾊﾟﾀｰﾝ  preview of line 3");
  EXPECT_EQ(lines[1], "  1 cm → inch  120 → 47.24 in");
  EXPECT_EQ(lines[2], "  2 inch → cm");
  EXPECT_EQ(lines[3], "  3 by zero    120 → Divide by 0");
  lines = draw(6, 30);
  EXPECT_EQ(lines[1], "  1 cm → inch  120 → 47.24 in");
  EXPECT_EQ(lines[3], "  3 by zero    120 → Divide b");
  lines = draw(24, 24);
  EXPECT_EQ(lines[1], "  1 cm → inc  120 → 47.");
  EXPECT_EQ(lines[3], "  3 by zero   120 → Div");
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
