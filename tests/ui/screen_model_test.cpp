/*
 * Checks the layers under the menus: colour strings turned into attribute bytes, the 25 by 80
 * Screen that holds characters, attributes and cursor, and the Console that joins a screen to a
 * source of keys. The Screen tests draw on a fresh object and read the cells back, mostly at the
 * edges of what was drawn, where an error of one cell would show. The Console test follows the
 * order in which pushed keys, scripted keys and presentation of the screen take effect.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <string>

#include "ui/color.h"
#include "tests/support/test_console.h"
#include "ui/console.h"
#include "ui/screen.h"

namespace cw::ui {
namespace {

TEST(ColorStrings, ParseToAttributeBytes) {
  struct Case {
    const char* color_text;
    int standard, enhanced;
  };
  const Case cases[] = {
      {"W+/B,W+/R", 0x1F, 0x4F}, {"+w/r,n/w", 0x4F, 0x70}, {"w+/n,n/w", 0x0F, 0x70},
      {"N/W,W+/R", 0x70, 0x4F},  {"R/W", 0x74, 0x70},      {"+GR*/N", 0x8E, 0x70},
      {"*n/w", 0xF0, 0x70},      {"n*/w", 0xF0, 0x70},     {"I", 0x70, 0x70},
      {"W+/BG,W+/R", 0x3F, 0x4F}, {"W/RB", 0x57, 0x70},    {"+W/N", 0x0F, 0x70},
      {"gr+/rb", 0x5E, 0x70},    {"W/N,N/W", 0x07, 0x70},
  };
  for (const auto& c : cases) {
    auto pair = parse_color(c.color_text);
    // The check must stop the test, because the next lines read through pair.
    ASSERT_TRUE(pair) << c.color_text;
    EXPECT_EQ(pair->standard, c.standard) << c.color_text;
    EXPECT_EQ(pair->enhanced, c.enhanced) << c.color_text;
  }
  // One unreadable half refuses the whole string, as "W+/B,ZZ" shows.
  for (const char* bad : {"Q/N", "W/N/B", "W+/B,ZZ", "W-/N"}) EXPECT_FALSE(parse_color(bad)) << bad;
}

// The second argument supplies the half that the text omits, here 0x4F from the first pair.
TEST(ColorStrings, LeftOutHalfKeepsThePreviousValue) {
  auto first = parse_color("W+/B,W+/R");
  auto second = parse_color("+w/r", *first);
  EXPECT_EQ(second->standard, 0x4F);
  EXPECT_EQ(second->enhanced, 0x4F);
}

TEST(Screen, SetColorReturnsThePreviousColoursAndAHalfLeftOutStays) {
  Screen s;
  // The returned pair is what a fresh screen starts with: 0x07 and 0x70.
  EXPECT_EQ(s.set_color(cw::ui::color_setting("N/W,W+/R")), (ColorPair{0x07, 0x70}));
  EXPECT_EQ(s.set_color(cw::ui::color_setting("+w/r")), (ColorPair{0x70, 0x4F}));
  EXPECT_EQ(s.standard_attr(), 0x4F);
  EXPECT_EQ(s.enhanced_attr(), 0x4F);  // the enhanced half kept
  // The exception comes from reading the string, so the screen keeps its colours.
  EXPECT_THROW(cw::ui::color_setting("nonsense"), std::logic_error);
  EXPECT_EQ(s.colors(), (ColorPair{0x4F, 0x4F}));
}

TEST(Screen, WriteWrapsToTheNextRowAndStopsAtTheLastCell) {
  Screen s;
  s.set_color(cw::ui::color_setting("GR/B"));
  // Columns 75 to 79 take five letters and the other three go to row 4, which leaves the cursor at
  // column 3. GR/B is 6 on 1, hence 0x16.
  s.write(3, 75, "abcdefgh");
  EXPECT_EQ(s.text(3, 75, 5), "abcde");
  EXPECT_EQ(s.text(4, 0, 3), "fgh");
  EXPECT_EQ(s.at(4, 2).attr, 0x16);
  EXPECT_EQ(s.cursor_row(), 4);
  EXPECT_EQ(s.cursor_col(), 3);

  // Cells 78 and 79 take x and y; z is dropped and must not turn up on row 0.
  s.write(24, 78, "xyz");  // the screen never scrolls
  EXPECT_EQ(s.text(24, 78, 2), "xy");
  EXPECT_EQ(s.row_text(0), std::string(80, ' '));

  // 24 rows of 80 are 1920 cells, so row 24 has to stay blank.
  s.write(0, 0, std::string(1920, static_cast<char>(177)));  // fills rows 0-23 exactly
  EXPECT_EQ(s.row_text(23), std::string(80, static_cast<char>(177)));
  EXPECT_EQ(s.text(24, 0, 1), " ");

  s.write(10, 20, "");  // an empty text only moves the cursor
  EXPECT_EQ(s.cursor_row(), 10);
  EXPECT_EQ(s.cursor_col(), 20);
}

TEST(Screen, ClearSaveAndRestoreRectangles) {
  Screen s;
  // A filled background tells cleared cells from untouched ones. Both corners belong to a
  // rectangle: columns 10 to 20 are 11 cells, and the x at 9 and 21 must survive.
  s.fill_rect(0, 0, 24, 79, 'x', 0x1E);
  s.set_color(cw::ui::color_setting("W+/B"));
  auto saved = s.save(5, 10, 7, 20);
  s.clear_rect(5, 10, 7, 20);
  EXPECT_EQ(s.text(6, 9, 13), "x" + std::string(11, ' ') + "x");
  // Clearing uses the current standard colour, W+/B, while restoring brings back the saved
  // attributes too.
  EXPECT_EQ(s.at(6, 15).attr, 0x1F);
  s.restore(saved);
  EXPECT_EQ(s.text(6, 9, 13), std::string(13, 'x'));
  EXPECT_EQ(s.at(6, 15).attr, 0x1E);

  auto whole = s.save_all();
  s.clear();
  EXPECT_EQ(s.row_text(24), std::string(80, ' '));
  s.restore(whole);
  EXPECT_EQ(s.row_text(24), std::string(80, 'x'));
}

TEST(Screen, FrameDrawingRules) {
  // The border runs clockwise from the top left corner: corner, top, corner, right, corner,
  // bottom, corner, left. A ninth character fills the inside.
  const std::string single = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
  Screen s;
  s.draw_frame(2, 3, 4, 7, single + "\xB1");
  EXPECT_EQ(s.text(2, 3, 5), "\xDA\xC4\xC4\xC4\xBF");
  EXPECT_EQ(s.text(3, 3, 5), "\xB3\xB1\xB1\xB1\xB3");
  EXPECT_EQ(s.text(4, 3, 5), "\xC0\xC4\xC4\xC4\xD9");

  Screen one_row;
  one_row.draw_frame(12, 39, 12, 42, single);  // a run of the top side, no corners
  EXPECT_EQ(one_row.text(12, 38, 6), " \xC4\xC4\xC4\xC4 ");

  Screen inverted;
  // The first call has its left side beyond its right, the second its top below its bottom;
  // neither may draw anything.
  inverted.draw_frame(12, 40, 12, 39, single);
  inverted.draw_frame(13, 10, 12, 20, single);
  EXPECT_EQ(inverted.row_text(12), std::string(80, ' '));

  Screen cut;  // past the edge: cut back to row 24 and column 79
  cut.draw_frame(20, 70, 30, 90, single);
  EXPECT_EQ(cut.text(20, 79, 1), "\xBF");
  EXPECT_EQ(cut.text(24, 70, 1), "\xC0");
  EXPECT_EQ(cut.text(24, 79, 1), "\xD9");
}

TEST(Screen, SetAttrRectKeepsCharacters) {
  Screen s;
  s.write(1, 1, "abc");
  // Columns 1 and 2 change, and column 3 keeps the default 0x07.
  s.set_attr_rect(1, 1, 1, 2, 8);
  EXPECT_EQ(s.text(1, 1, 3), "abc");
  EXPECT_EQ(s.at(1, 1).attr, 8);
  EXPECT_EQ(s.at(1, 2).attr, 8);
  EXPECT_EQ(s.at(1, 3).attr, 0x07);
}

// Shape 32, 0 hides the cursor although the switch is on; with shape 6, 7 the switch alone hides
// it.
TEST(Screen, CursorShownNeedsTheSwitchAndAVisibleShape) {
  Screen s;
  EXPECT_TRUE(s.cursor_shown());
  s.set_cursor_shape(32, 0);
  EXPECT_FALSE(s.cursor_shown());
  s.set_cursor_shape(6, 7);
  s.set_cursor_visible(false);
  EXPECT_FALSE(s.cursor_shown());
}

TEST(Console, PushedKeysComeFirstAndTheScreenIsPresentedBeforeEachWait) {
  testing::TestConsole hc;
  hc.keys.add({'a', 'b'});
  // Pushed keys come out in the order given, and taking them presents nothing, even through
  // wait_key. The first presentation belongs to the wait for 'a'.
  hc.console.push_keys({key::kLeft, key::kDown});
  EXPECT_EQ(hc.console.wait_key(), key::kLeft);
  EXPECT_EQ(hc.console.poll_key(), key::kDown);
  EXPECT_EQ(hc.display.presents(), 0);
  EXPECT_EQ(hc.console.wait_key(), 'a');
  EXPECT_EQ(hc.display.presents(), 1);
  EXPECT_EQ(hc.console.last_key(), 'a');
  EXPECT_EQ(hc.console.poll_key(), 'b');
  EXPECT_EQ(hc.console.poll_key(), 0);
  EXPECT_EQ(hc.console.last_key(), 'b');  // an empty poll leaves the last key alone
  EXPECT_THROW(hc.console.wait_key(), testing::KeysExhausted);
}

}  // namespace
}  // namespace cw::ui
