/*
 * Draws message rows, key legends and form wrappers on an 80 by 25 test screen and compares text,
 * attributes and current colour with exact values, then checks the geometry of the menu data. The
 * screen tests share one fixture, whose screen is a reference into the console it owns. Several
 * set a distinctive colour before drawing and read it back afterwards, because the caller's colour
 * has to survive the call.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/key_legends.h"
#include "app/menu_tree.h"
#include "ui/message_rows.h"
#include "tests/support/test_console.h"
#include "ui/console.h"

namespace cw::app {
namespace {

const std::string kShade(1, static_cast<char>(177));

// Row texts are compared as raw bytes, so the pattern is spelled as byte 177 and not as a UTF-8
// glyph.
std::string shade(int n) { return std::string(n, static_cast<char>(177)); }

struct Fixture : ::testing::Test {
  cw::testing::TestConsole hc;
  ui::Screen& screen = hc.console.screen();
  ui::ColorScheme colors = ui::ColorScheme::for_display(true);
};

using MessageRows = Fixture;

// The text with a space on either side takes 25 columns, which leaves 55 for the pattern: 27 on
// the left and the odd one on the right, 28.
TEST_F(MessageRows, TopMessageCentresTextOnThePattern) {
  screen.set_color(cw::ui::color_setting("GR/B"));
  ui::show_top_message(screen, colors, "Estimate identification");
  EXPECT_EQ(screen.row_text(0), shade(27) + " Estimate identification " + shade(28));
  EXPECT_EQ(screen.at(0, 0).attr, 0x70);   // black on white
  EXPECT_EQ(screen.at(0, 30).attr, 0x70);
  EXPECT_EQ(screen.colors(), cw::ui::color_setting("GR/B").over({}));       // colour set back
}

// 70 characters, two spaces and four pattern cells at each end fill the 80 columns exactly.
TEST_F(MessageRows, BotMessageLongestTextStartsInColumnFour) {
  std::string text(70, 'x');
  ui::show_bottom_message(screen, colors, text);
  EXPECT_EQ(screen.row_text(24), shade(4) + " " + text + " " + shade(4));
}

TEST_F(MessageRows, BotClearAndClearMid) {
  // Filling the whole screen first shows which rows each call touches: row 24 turns to pattern,
  // rows 1 to 23 go blank, and row 0 must keep its x's.
  screen.fill_rect(0, 0, 24, 79, 'x', 0x1F);
  screen.set_color(cw::ui::color_setting("R/G"));
  ui::clear_bottom_message(screen, colors);
  ui::clear_work_area(screen, colors);
  EXPECT_EQ(screen.row_text(24), shade(80));
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(screen.row_text(r), std::string(80, ' ')) << r;
  EXPECT_EQ(screen.at(12, 40).attr, 0x0F);  // bright white on black
  EXPECT_EQ(screen.row_text(0), std::string(80, 'x'));
  EXPECT_EQ(screen.colors(), cw::ui::color_setting("R/G").over({}));
}

using KeyLegends = Fixture;

TEST_F(KeyLegends, RowsToTheColumnWithKeyLettersInRedOnWhite) {
  struct Case {
    int menu;
    std::string row;
    std::vector<std::pair<int, int>> key_spans;  // first column, length
  };
  // Spans count from column 0. In menu 5 the pattern covers columns 0 to 20 and a space column 21,
  // so the A of Add is at 22; in menu 7 the key letter of aPpend is its second, at 42.
  const Case cases[] = {
      {5, shade(21) + " Add   Edit   Delete    <Esc> to exit " + shade(21),
       {{22, 1}, {28, 1}, {35, 1}, {45, 5}}},
      {6, shade(8) + " Add   Edit   Delete   Replicate   Block/delete   <Esc> to exit " + shade(8),
       {{9, 1}, {15, 1}, {22, 1}, {31, 1}, {43, 1}, {58, 5}}},
      {7, shade(10) + " Add  Edit  Delete  Replicate  aPpend  Totals  <Esc> to exit " + shade(9),
       {{11, 1}, {16, 1}, {22, 1}, {30, 1}, {42, 1}, {49, 1}, {57, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.menu);
    screen.set_color(cw::ui::color_setting("W/B"));
    ASSERT_TRUE(ui::legend_by_number(c.menu, screen, colors));
    EXPECT_EQ(screen.row_text(24), c.row);
    // Checking all 80 cells also catches red that spills past a key: 0x74 is red on white, 0x70
    // black on white.
    for (int col = 0; col < 80; ++col) {
      bool key = false;
      for (auto [from, len] : c.key_spans) key = key || (col >= from && col < from + len);
      EXPECT_EQ(screen.at(24, col).attr, key ? 0x74 : 0x70) << col;
    }
    EXPECT_EQ(screen.colors(), cw::ui::color_setting("W/B").over({}));
  }
  EXPECT_FALSE(ui::legend_by_number(8, screen, colors));
}

// Without colour a key letter stands out by inverting the row, so column 22 is 0x0F while its
// neighbour stays 0x70.
TEST_F(KeyLegends, MonochromeKeyLettersAreBrightWhiteOnBlack) {
  colors = ui::ColorScheme::for_display(false);
  ui::master_browse_legend(screen, colors);
  EXPECT_EQ(screen.at(24, 22).attr, 0x0F);
  EXPECT_EQ(screen.at(24, 23).attr, 0x70);
}

TEST_F(KeyLegends, NewStatusRunsTheFormAndGivesRowsOneToTwentyFourBack) {
  screen.fill_rect(0, 0, 24, 79, 'q', 0x1E);
  const auto before = screen.save_all();
  std::string seen_row24;
  ui::ColorPair seen_color;
  // The legend and colour are captured inside the callback, because row 24 is put back once the
  // form returns. The callback then overwrites rows 0 to 24 and changes the colour, to show what
  // is restored and what is not.
  ui::run_form_with_save_legend(screen, colors, [&] {
    seen_row24 = screen.row_text(24);
    seen_color = screen.colors();
    screen.fill_rect(1, 0, 24, 79, 'z', 0x4F);
    screen.write(0, 0, "T");  // row 0 is not restored
    screen.set_color(cw::ui::color_setting("GR/N"));
  });
  EXPECT_EQ(seen_row24, shade(15) + " <Ctrl-W> save edits   <Esc> exit without saving " + shade(16));
  EXPECT_EQ(seen_color.standard, 0x70);  // "I"
  // Saved cells lie row by row, 80 to a row, so row 1 starts at index 80. The loop skips row 0,
  // which keeps the form's T.
  for (int r = 1; r < 25; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_EQ(screen.at(r, c), before.cells[r * 80 + c]) << r << "," << c;
  EXPECT_EQ(screen.at(0, 0).ch, 'T');
  EXPECT_EQ(screen.colors().standard, *cw::ui::color_setting("GR/N").standard);  // left as the form set it
}

TEST_F(KeyLegends, NewStatus2ShowsABarePatternAndKeepsTheMenuColour) {
  std::string seen_row24;
  ui::ColorPair seen_color;
  ui::run_form_over_pattern_row(screen, colors, [&] {
    seen_row24 = screen.row_text(24);
    seen_color = screen.colors();
  });
  EXPECT_EQ(seen_row24, shade(80));
  EXPECT_EQ(seen_color, colors.menucolor.over({}));
}

TEST(MenuTree, EveryMessageIsSixtySevenCharactersAndFitsItsMenu) {
  std::vector<ui::MenuPrompt> all = menu_bar();
  for (int pad = 1; pad <= 4; ++pad) {
    const DropDown& d = drop_down(pad);
    for (const auto& p : d.prompts) {
      all.push_back(p);
      EXPECT_GT(p.row, d.top);
      EXPECT_LT(p.row, d.bottom);
      EXPECT_EQ(p.col, d.left + 1);
      // Prompts start one column inside the left edge and end just before the right one, so each
      // text fills the inside of its box.
      EXPECT_EQ(p.col + static_cast<int>(p.text.size()), d.right) << p.text;
      EXPECT_EQ(p.text[0], ' ');  // a typed letter selects nothing
    }
  }
  // The quit message shows the sum: 22 spaces, 24 letters and spaces, and 21 spaces make 67.
  for (const auto& p : all) EXPECT_EQ(p.message.size(), 67u) << p.text;
  EXPECT_EQ(menu_bar()[4].message, std::string(22, ' ') + "Quit Claimwright Program" + std::string(21, ' '));
}

}  // namespace
}  // namespace cw::app
