/*
 * Draws boxes, shadows, titles and centred text on an in-memory screen and compares the resulting
 * cells with rows built by hand. Most tests first call fill_background, which gives row r the
 * letter 'a' + r in attribute 0x1E, so an untouched cell can be told from a drawn one. A copy of
 * the screen must be taken before the drawing call, because row_with lays the expected text over
 * that copy. Animation is checked apart from the final picture: the console's pacer records the
 * delay units asked for and, when told to keep them, the screen at each pause.
 */
#include "ui/boxes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/screen_text.h"
#include "tests/support/test_console.h"

namespace cw::ui {
namespace {

using namespace cw::testing;  // the test console and the screen checks

// ---------------------------------------------------------------- BOXTYPE

TEST(FrameSet, FrameSetsByNumber) {
  // The 13 characters run clockwise from the top left corner: corner, top, corner, right side,
  // corner, bottom, corner, left side. Then come the fill, the left and right title brackets, and
  // the left and right ends of a divider. Numbers outside 1 to 5 still give 13 characters, all
  // blanks.
  struct Case { int no; std::string set; };
  const Case cases[] = {
      {1, cp437({201, 205, 187, 186, 188, 205, 200, 186, 32, 185, 204, 204, 185})},
      {2, cp437({218, 196, 191, 179, 217, 196, 192, 179, 32, 180, 195, 195, 180})},
      {3, cp437({213, 205, 184, 179, 190, 205, 212, 179, 32, 185, 204, 198, 181})},
      {4, cp437({214, 196, 183, 186, 189, 196, 211, 186, 32, 180, 195, 199, 182})},
      {5, cp437({219, 223, 219, 219, 219, 220, 219, 219, 32, 219, 219, 219, 219})},
      {0, std::string(13, ' ')},
      {6, std::string(13, ' ')},
      {-1, std::string(13, ' ')},
  };
  for (const auto& c : cases) EXPECT_EQ(frame_set(c.no), c.set) << "box type " << c.no;
}

// ---------------------------------------------------------------- EXBOX animation

class ExplodingBox : public ::testing::Test {
 protected:
  // The copy is taken last, after the background is filled, so it holds exactly what the animation
  // starts from.
  void SetUp() override {
    fill_background(screen());
    screen().set_color(cw::ui::color_setting("N/W,W+/R"));  // the menu colour: black on white
    before = screen();
  }
  Screen& screen() { return t.console.screen(); }
  TestConsole t{{.keep_animation_frames = true}};
  Screen before;
};

// The explosion grows only inside the final border. Rows 12 to 12 leave a single line, and columns
// 22 to 57 are reached by one more column on each side per frame, which takes 19 frames from the
// inverted start.
TEST_F(ExplodingBox, DateBoxWidensOneLineOnRow12ThenShadowAndBox) {
  exploding_box(t.console, 11, 21, 13, 58, {.frame = Frame::kDoubleSides, .delay = 1, .shadow = true});

  ASSERT_EQ(t.pacer.frames.size(), 19u);
  EXPECT_EQ(t.pacer.units_asked, std::vector<int>(19, 1));
  // The start rectangle (columns 40 to 39) is inverted and draws nothing.
  EXPECT_TRUE(same_cells(t.pacer.frames[0], before));
  // A rectangle one row high shows only the top side character, without corners. The rows above
  // and below stay as they were, and no shadow appears until the animation is over.
  for (int k = 2; k <= 19; ++k) {
    const Screen& frame = t.pacer.frames[static_cast<size_t>(k - 1)];
    const int from = 41 - k, to = 38 + k;  // 39-40 at frame 2, 22-57 at frame 19
    EXPECT_EQ(frame.row_text(12), row_with(before, 12, from, repeat(196, to - from + 1))) << "frame " << k;
    EXPECT_EQ(frame.row_text(11), before.row_text(11)) << "frame " << k;
    EXPECT_EQ(frame.row_text(13), before.row_text(13)) << "frame " << k;
    EXPECT_EQ(count_attr(frame, kShadowAttr), 0) << "frame " << k;
  }

  const Screen& s = screen();
  EXPECT_EQ(s.row_text(11), row_with(before, 11, 21, cp437({214}) + repeat(196, 36) + cp437({183})));
  EXPECT_EQ(s.row_text(12), row_with(before, 12, 21, cp437({186}) + std::string(36, ' ') + cp437({186})));
  EXPECT_EQ(s.row_text(13), row_with(before, 13, 21, cp437({211}) + repeat(196, 36) + cp437({189})));
  EXPECT_TRUE(attrs_are(s, 12, 21, 58, 0x70));
  // Shadow: columns 59-60 of rows 12-14 and row 14 from column 23, characters kept.
  for (int r = 12; r <= 14; ++r) EXPECT_TRUE(attrs_are(s, r, 59, 60, kShadowAttr)) << r;
  EXPECT_TRUE(attrs_are(s, 14, 23, 60, kShadowAttr));
  // These three cells lie just outside the shadow: left of its bottom strip, above its right
  // strip, and right of its corner. The shadow is moved one row down and two columns right.
  EXPECT_EQ(s.at(14, 22).attr, 0x1E);
  EXPECT_EQ(s.at(11, 59).attr, 0x1E);
  EXPECT_EQ(s.at(14, 61).attr, 0x1E);
  // Six cells in the right strip and 38 in the bottom strip, less the two in row 14 that belong to
  // both: 42.
  EXPECT_EQ(count_attr(s, kShadowAttr), 6 + 38 - 2);
  EXPECT_EQ(s.row_text(14), before.row_text(14));
}

// The odd height and width give a true centre cell, row 11 and column 39, so frame 1 already draws
// something. The interior reaches 35 columns to either side, hence 36 frames counting the start.
TEST_F(ExplodingBox, TitleBoxGrowsFromOneCellInThirtySixFrames) {
  exploding_box(t.console, 1, 3, 21, 75, {.frame = Frame::kDoubleSides, .delay = 1, .shadow = true});

  ASSERT_EQ(t.pacer.frames.size(), 36u);
  // First frame: the single cell row 11, column 39, as one top-side character.
  const Screen& first = t.pacer.frames[0];
  for (int r = 0; r < kRows; ++r)
    EXPECT_EQ(first.row_text(r), r == 11 ? row_with(before, 11, 39, cp437({196})) : before.row_text(r)) << r;

  // Rows grow for the first nine steps (to 2-20), columns for 35 (to 4-74).
  for (int k = 1; k <= 36; ++k) {
    // Rows stop growing at the interior's edge while columns go on. At frame 11 the step is 10,
    // but rows are held at 9, giving rows 2 to 20 and columns 29 to 49.
    const int grow_rows = std::min(k - 1, 9);
    Screen expected = before;
    expected.set_color(cw::ui::color_setting("N/W,W+/R"));
    expected.draw_frame(11 - grow_rows, 39 - (k - 1), 11 + grow_rows, 39 + (k - 1), frame_set(Frame::kDoubleSides));
    const Screen& frame = t.pacer.frames[static_cast<size_t>(k - 1)];
    for (int r = 0; r < kRows; ++r)
      ASSERT_EQ(frame.row_text(r), expected.row_text(r)) << "frame " << k << " row " << r;
  }
  const Screen& last = t.pacer.frames[35];
  EXPECT_EQ(last.row_text(2), row_with(before, 2, 4, cp437({214}) + repeat(196, 69) + cp437({183})));
  EXPECT_EQ(last.row_text(20), row_with(before, 20, 4, cp437({211}) + repeat(196, 69) + cp437({189})));
  // The last frame stops one cell short of the box on each side; the outer border on rows 1 and 21
  // belongs to the final drawing alone.
  EXPECT_EQ(last.row_text(1), before.row_text(1));

  const Screen& s = screen();
  EXPECT_EQ(s.row_text(1), row_with(before, 1, 3, cp437({214}) + repeat(196, 71) + cp437({183})));
  EXPECT_EQ(s.row_text(21), row_with(before, 21, 3, cp437({211}) + repeat(196, 71) + cp437({189})));
  EXPECT_TRUE(attrs_are(s, 22, 5, 77, kShadowAttr));
  EXPECT_TRUE(attrs_are(s, 2, 76, 77, kShadowAttr));
}

// Explosion and shadow both need a colour display; the explosion also a delay.
TEST(ExplodingBoxDisplayAndDelay, AnimationAndShadowConditions) {
  // The box is the same size as the date box above, so a full animation has 19 frames and a full
  // shadow 42 cells. A delay of zero or below drops the frames but keeps the shadow, while a
  // monochrome display drops both.
  struct Case { bool color; int delay; bool shadow; size_t frames; bool shadow_drawn; };
  const Case cases[] = {
      {true, 1, true, 19, true},   {true, 0, true, 0, true},    {false, 1, true, 0, false},
      {false, 0, true, 0, false},  {true, 1, false, 19, false}, {true, -3, true, 0, true},
  };
  for (const auto& c : cases) {
    TestConsole t({.color = c.color, .keep_animation_frames = true});
    fill_background(t.console.screen());
    const Screen before = t.console.screen();
    exploding_box(t.console, 11, 21, 13, 58, {.frame = Frame::kDoubleSides, .delay = c.delay, .shadow = c.shadow});
    const Screen& s = t.console.screen();
    EXPECT_EQ(t.pacer.frames.size(), c.frames) << c.color << " " << c.delay;
    EXPECT_EQ(count_attr(s, kShadowAttr), c.shadow_drawn ? 42 : 0) << c.color << " " << c.delay;
    // Whatever is left out, the finished box must still be drawn.
    EXPECT_EQ(s.row_text(11), row_with(before, 11, 21, cp437({214}) + repeat(196, 36) + cp437({183})));
  }
}

// Only the first character of the fill is used, so "xyz" fills with x, and an empty fill means
// blanks. Columns 10 to 20 leave nine interior cells between the sides.
TEST(ExplodingBoxFill, FirstCharacterOfFillOrBlank) {
  struct Case { std::optional<std::string> fill; char interior; };
  const Case cases[] = {
      {std::nullopt, ' '}, {std::string(""), ' '}, {std::string("xyz"), 'x'},
      {cp437({177}), static_cast<char>(177)},
  };
  for (const auto& c : cases) {
    TestConsole h;
    fill_background(h.console.screen());
    exploding_box(h.console, 5, 10, 8, 20, {.frame = Frame::kSingle, .fill = c.fill.value_or("")});
    const Screen& s = h.console.screen();
    for (int r = 6; r <= 7; ++r) {
      EXPECT_EQ(s.text(r, 10, 11), cp437({179}) + std::string(9, c.interior) + cp437({179}))
          << "fill " << c.fill.value_or("<none>") << " row " << r;
    }
    EXPECT_EQ(s.text(5, 10, 11), cp437({218}) + repeat(196, 9) + cp437({191}));
  }
}

// The blank frame set does not switch off the fill: the border is painted with blanks over the
// background, and the interior still takes the # that was passed.
TEST(ExplodingBoxFill, BoxTypeOutsideOneToFiveIsABlankRectangle) {
  TestConsole h;
  fill_background(h.console.screen());
  const Screen before = h.console.screen();
  exploding_box(h.console, 5, 10, 8, 20, {.frame = static_cast<Frame>(6), .fill = "#"});
  const Screen& s = h.console.screen();
  EXPECT_EQ(s.row_text(5), row_with(before, 5, 10, std::string(11, ' ')));
  EXPECT_EQ(s.row_text(6), row_with(before, 6, 10, " ######### "));
}

// ---------------------------------------------------------------- DROPBOX

TEST(UnrollingBox, UnrollsRowByRowOnMonochromeToo) {
  // Unlike exploding_box, this animation also runs without colour. It pauses once per row of the
  // box, so rows 1 to 5 give five frames.
  TestConsole t({.color = false, .keep_animation_frames = true});
  fill_background(t.console.screen());
  const Screen before = t.console.screen();
  unrolling_box(t.console, 1, 1, 5, 30, {.frame = Frame::kDoubleSides, .delay = 1});

  ASSERT_EQ(t.pacer.frames.size(), 5u);
  EXPECT_EQ(t.pacer.units_asked, std::vector<int>(5, 1));
  const Screen& f1 = t.pacer.frames[0];
  EXPECT_EQ(f1.row_text(1), row_with(before, 1, 1, repeat(196, 30)));  // the top edge alone
  EXPECT_EQ(f1.row_text(2), before.row_text(2));
  // From the second row on, each stage is a closed box, so the bottom edge seen here on row 2 must
  // later be replaced by side characters, as the final screen shows.
  const Screen& f2 = t.pacer.frames[1];
  EXPECT_EQ(f2.row_text(1), row_with(before, 1, 1, cp437({214}) + repeat(196, 28) + cp437({183})));
  EXPECT_EQ(f2.row_text(2), row_with(before, 2, 1, cp437({211}) + repeat(196, 28) + cp437({189})));
  EXPECT_EQ(f2.row_text(3), before.row_text(3));
  const Screen& s = t.console.screen();
  EXPECT_EQ(s.row_text(2), row_with(before, 2, 1, cp437({186}) + std::string(28, ' ') + cp437({186})));
  EXPECT_EQ(s.row_text(5), row_with(before, 5, 1, cp437({211}) + repeat(196, 28) + cp437({189})));
  EXPECT_EQ(s.row_text(6), before.row_text(6));
  EXPECT_EQ(count_attr(s, kShadowAttr), 0);
}

// With no options at all, the call pauses 15 units for each of rows 2 to 4 and uses the double
// frame. The next test passes options without a delay and gets no pauses.
TEST(UnrollingBox, DefaultsAreDoubleFrameAndDelayFifteen) {
  TestConsole t{{.keep_animation_frames = true}};
  unrolling_box(t.console, 2, 2, 4, 10);
  EXPECT_EQ(t.pacer.units_asked, std::vector<int>(3, 15));
  EXPECT_EQ(t.console.screen().text(2, 2, 9), cp437({201}) + repeat(205, 7) + cp437({187}));
}

// The shadow is expected on a monochrome display here, which exploding_box would refuse.
TEST(UnrollingBox, NoDelayDrawsWithoutPausesAndShadowComesLast) {
  TestConsole t({.color = false, .keep_animation_frames = true});
  fill_background(t.console.screen());
  unrolling_box(t.console, 1, 1, 5, 30, {.frame = Frame::kDoubleSides, .shadow = true});
  const Screen& s = t.console.screen();
  EXPECT_TRUE(t.pacer.frames.empty());
  EXPECT_EQ(s.text(5, 1, 30), cp437({211}) + repeat(196, 28) + cp437({189}));
  for (int r = 2; r <= 6; ++r) EXPECT_TRUE(attrs_are(s, r, 31, 32, kShadowAttr)) << r;
  EXPECT_TRUE(attrs_are(s, 6, 3, 32, kShadowAttr));
  // Ten cells in columns 31-32 of rows 2 to 6, and 30 in row 6 from column 3, less the two counted
  // twice: 38.
  EXPECT_EQ(count_attr(s, kShadowAttr), 10 + 30 - 2);
}

// ---------------------------------------------------------------- shadows

TEST(Shadow, RoomRulesForShadowbox) {
  // A shadow needs one free row below and two free columns to the right, so the last box edges
  // that allow it are row 23 and column 77. If either is missing, no part of the shadow is drawn.
  struct Case { int top, left, bottom, right; bool shadow; };
  const Case cases[] = {
      {5, 10, 10, 40, true},  {5, 10, 24, 40, false}, {5, 10, 10, 78, false},
      {5, 10, 10, 79, false}, {5, 10, 10, 77, true},  {5, 10, 23, 40, true},
  };
  for (const auto& c : cases) {
    for (bool color : {true, false}) {  // on any display
      TestConsole h(color);
      Screen& s = h.console.screen();
      fill_background(s);
      s.set_color(cw::ui::color_setting("W/B"));
      shadowed_box(s, c.top, c.left, c.bottom, c.right, {.frame = Frame::kSingle});
      SCOPED_TRACE(::testing::Message() << c.bottom << "/" << c.right << " color " << color);
      if (!c.shadow) {
        EXPECT_EQ(count_attr(s, kShadowAttr), 0);
        continue;
      }
      // Checks the ends of both strips: the right one starts a row below the box's top, the bottom
      // one two columns in from its left edge.
      EXPECT_EQ(s.at(c.top + 1, c.right + 1).attr, kShadowAttr);
      EXPECT_EQ(s.at(c.top + 1, c.right + 2).attr, kShadowAttr);
      EXPECT_EQ(s.at(c.top, c.right + 1).attr, 0x1E);
      EXPECT_EQ(s.at(c.bottom + 1, c.left + 2).attr, kShadowAttr);
      EXPECT_EQ(s.at(c.bottom + 1, c.left + 1).attr, 0x1E);
      EXPECT_EQ(s.at(c.bottom + 1, c.right + 2).attr, kShadowAttr);
      // The box is drawn after its shadow and keeps its own colour.
      EXPECT_TRUE(attrs_are(s, c.bottom, c.left, c.right, 0x17));
      // A shadow changes attributes only, so the background letter of that row is still there.
      EXPECT_EQ(s.at(c.bottom + 1, c.left + 2).ch, static_cast<uint8_t>('a' + c.bottom + 1));
    }
  }
}

// The boundary case in full: the bottom strip falls on row 24, the last on the screen, and must
// still run its whole length from column 12 to 42.
TEST(Shadow, BoxOnRow23ShadowsRow24) {
  TestConsole h;
  Screen& s = h.console.screen();
  fill_background(s);
  s.set_color(cw::ui::color_setting("W/B"));
  shadowed_box(s, 20, 10, 23, 40, {.frame = Frame::kSingle});
  EXPECT_TRUE(attrs_are(s, 24, 12, 42, kShadowAttr));
  EXPECT_EQ(s.at(24, 11).attr, 0x1E);
  EXPECT_TRUE(attrs_are(s, 23, 12, 40, 0x17));
  EXPECT_TRUE(attrs_are(s, 23, 41, 42, kShadowAttr));
}

// ---------------------------------------------------------------- SETATTR

TEST(RecolorRect, ChangesAttributesOnlyInsideItsRules) {
  // The first five values are passed to recolor_rect; t, l, b and r are the whole cells expected
  // to change. The limits on row 24 and column 79 apply to the top left corner only, as the last
  // case reaches both with its bottom right corner.
  struct Case { Coord top, left, bottom, right; int attr; int t, l, b, r; };  // t > b: no change
  const Case cases[] = {
      {2, 3, 4, 5, 0x4F, 2, 3, 4, 5},
      {24, 0, 24, 79, 0x4F, 1, 0, 0, 0},      // top row 24
      {0, 79, 5, 79, 0x4F, 1, 0, 0, 0},       // left column 79
      {5, 5, 4, 10, 0x4F, 1, 0, 0, 0},        // bottom above top
      {5, 10, 6, 9, 0x4F, 1, 0, 0, 0},        // right left of left
      {258, 3, 258, 5, 0x14F, 2, 3, 2, 5},    // low bytes: row 2, attribute 0x4F
      {2.5, 3.5, 2.5, 4.5, 0x4F, 2, 3, 2, 4}, // whole parts
      {23, 78, 24, 79, 0x4F, 23, 78, 24, 79},
  };
  for (const auto& c : cases) {
    Screen s;
    fill_background(s);
    recolor_rect(s, c.top, c.left, c.bottom, c.right, c.attr);
    for (int row = 0; row < kRows; ++row)
      for (int col = 0; col < kCols; ++col) {
        // With t above b, as in 1, 0, 0, 0, no row satisfies this, so the whole screen must keep
        // 0x1E.
        const bool inside = row >= c.t && row <= c.b && col >= c.l && col <= c.r;
        ASSERT_EQ(s.at(row, col).attr, inside ? 0x4F : 0x1E) << c.top << "," << c.left << " at " << row << ":" << col;
        ASSERT_EQ(s.at(row, col).ch, static_cast<uint8_t>('a' + row));
      }
  }
}

// ---------------------------------------------------------------- BOX_TITLE

TEST(BoxTitle, SetupBackdropTitleInTheBorder) {
  // The left bracket stands at the midpoint, less half the title in whole columns, less two for
  // the bracket and its blank. For 13 letters that is 40 - 6 - 2 = column 32, which leaves 31 side
  // characters before it and 30 after.
  TestConsole h;
  exploding_box(h.console, 4, 0, 19, 79,
                {.frame = Frame::kDoubleSides, .fill = cp437({177}), .title = "Program setup"});
  const Screen& s = h.console.screen();
  EXPECT_EQ(s.row_text(4), cp437({214}) + repeat(196, 31) + cp437({180}) + " Program setup " + cp437({195}) +
                               repeat(196, 30) + cp437({183}));
  EXPECT_EQ(s.row_text(5), cp437({186}) + repeat(177, 78) + cp437({186}));
}

// The half columns count in the placing of the title and are dropped only at the end: 19.5 + 41 /
// 2 = 40, less 2 and 2, is column 36. Cutting 19.5 to 19 first would give 35.5, and so column 35.
TEST(BoxTitle, HalfColumnsOfTheErrorPopup) {
  Screen s;
  shadowed_box(s, 19, 19.5, 22, 59.5, {.frame = Frame::kDoubleTopBottom, .title = "ERROR"});
  EXPECT_EQ(s.text(19, 19, 41), cp437({213}) + repeat(205, 16) + cp437({185}) + " ERROR " + cp437({204}) +
                                    repeat(205, 14) + cp437({184}));
}

TEST(BoxTitle, TitleUnderTheBorderGetsTheDividerLayout) {
  {
    Screen s;
    fill_background(s);
    const Screen before = s;
    shadowed_box(s, 5, 10, 12, 40, {.frame = Frame::kDoubleSides, .title = "Trades", .title_under_border = true});
    EXPECT_EQ(s.row_text(5), row_with(before, 5, 10, cp437({214}) + repeat(196, 29) + cp437({183})));
    // midpoint 10 + 31/2 = 25.5, less 3 for half the title: column 22
    EXPECT_EQ(s.row_text(6),
              row_with(before, 6, 10, cp437({186}) + std::string(11, ' ') + "Trades" + std::string(12, ' ') + cp437({186})));
    // The divider joins the sides with the last two characters of the frame set, not with the
    // title brackets.
    EXPECT_EQ(s.row_text(7), row_with(before, 7, 10, cp437({199}) + repeat(196, 29) + cp437({182})));
  }
}

// Same box and title as above without the flag: 25.5 - 3 - 2 = 20.5, so the bracket goes in column
// 20. Row 7 must be plain interior, without a divider.
TEST(BoxTitle, ByDefaultTheTitleStandsInTheBorder) {
  Screen s;
  fill_background(s);
  const Screen before = s;
  shadowed_box(s, 5, 10, 12, 40, {.frame = Frame::kDoubleSides, .title = "Trades"});
  EXPECT_EQ(s.row_text(5), row_with(before, 5, 10,
                                    cp437({214}) + repeat(196, 9) + cp437({180}) + " Trades " + cp437({195}) +
                                        repeat(196, 10) + cp437({183})));
  EXPECT_EQ(s.row_text(7), row_with(before, 7, 10, cp437({186}) + std::string(29, ' ') + cp437({186})));
}

TEST(BoxTitle, EvenWidthAndEvenTitleIsCentred) {
  Screen s;
  // w 40: brackets from 10 + 20 - 2 - 2 = 26
  shadowed_box(s, 3, 10, 6, 49, {.frame = Frame::kSingle, .title = "ABCD"});
  EXPECT_EQ(s.text(3, 26, 8), cp437({180}) + " ABCD " + cp437({195}));
  // The cells on either side of the brackets are still border, so the title block covers exactly
  // columns 26 to 33.
  EXPECT_EQ(s.text(3, 25, 1), cp437({196}));
  EXPECT_EQ(s.text(3, 34, 1), cp437({196}));
}

// The brackets come from the frame set and are blank here, but they keep their places: 25.5 - 1 -
// 2 gives column 22, and the title starts two further on, in column 24.
TEST(BoxTitle, BlankBoxTypeHasBlankBrackets) {
  Screen s;
  fill_background(s);
  const Screen before = s;
  shadowed_box(s, 5, 10, 8, 40, {.frame = Frame::kNone, .title = "Hi"});
  EXPECT_EQ(s.row_text(5), row_with(before, 5, 10, std::string(14, ' ') + "Hi" + std::string(15, ' ')));
}

TEST(BoxTitle, DirectCallUsesTheGivenFrameAndCurrentColour) {
  Screen s;
  s.set_color(cw::ui::color_setting("GR/B"));
  box_title(s, TitledBox{2, 0, 6, 19, "Hello", frame_set(Frame::kDouble)});
  // midpoint 0 + 20/2 = 10, less 2 and 2: column 6
  EXPECT_EQ(s.text(2, 6, 9), cp437({185}) + " Hello " + cp437({204}));
  EXPECT_TRUE(attrs_are(s, 2, 6, 14, 0x16));
  // Under the border there are no brackets, so only half the title is taken off: 10 - 2 = column
  // 8, one row below the top. The divider follows on the row after that.
  box_title(s, TitledBox{10, 0, 16, 19, "Hello", frame_set(Frame::kDouble)}, true);
  EXPECT_EQ(s.text(11, 8, 5), "Hello");
  EXPECT_EQ(s.row_text(12).substr(0, 21), cp437({204}) + repeat(205, 18) + cp437({185}) + " ");
}

// The title takes row 24, which is also the bottom border, and the divider would fall on row 25,
// past the end of the screen.
TEST(BoxTitle, DividerBelowTheLastRowIsLeftOut) {
  Screen s;
  shadowed_box(s, 23, 10, 24, 40, {.frame = Frame::kSingle, .title = "Totals", .title_under_border = true});
  EXPECT_EQ(s.text(23, 10, 31), cp437({218}) + repeat(196, 29) + cp437({191}));
  // The title goes over the bottom border; no divider replaces the corners.
  EXPECT_EQ(s.text(24, 10, 31), cp437({192}) + repeat(196, 11) + "Totals" + repeat(196, 12) + cp437({217}));
}

TEST(BoxTitle, TitleWiderThanTheScreenKeepsItsPlace) {
  Screen s;
  const std::string title = std::string(40, 'L') + std::string(60, 'R');
  // The title starts in column 10 - 50 = -40.
  shadowed_box(s, 2, 0, 5, 19, {.frame = Frame::kSingle, .title = title, .title_under_border = true});
  // The 40 L's fall left of column 0 and are cut off rather than pushing the text right. The R's
  // fill columns 0 to 59, covering the box's sides and running on past its right edge.
  EXPECT_EQ(s.row_text(3), std::string(60, 'R') + std::string(20, ' '));
}

// ---------------------------------------------------------------- CENTER

TEST(Center, StartsAtHalfTheSpareColumnsRoundedDown) {
  // The start column is (row length - text length) / 2, with 80 as the length when none is given:
  // (80 - 25) / 2 = 27.5 becomes 27, and (10 - 3) / 2 becomes 3. A negative result becomes 0.
  struct Case { int row; std::string text; std::optional<int> row_len; int col; };
  const Case cases[] = {
      {0, std::string(25, 'T'), std::nullopt, 27},
      {3, "ESTIMATE SUMMARY", 80, 32},
      {4, "abcde", std::nullopt, 37},
      {5, "abcd", 40, 18},
      {6, "odd", 10, 3},
      {7, std::string(85, 'L'), std::nullopt, 0},  // longer than the row: from column 0
  };
  for (const auto& c : cases) {
    Screen s;
    s.set_color(cw::ui::color_setting("+W/B"));
    const std::string result = c.row_len ? center(s, c.row, c.text, *c.row_len) : center(s, c.row, c.text);
    EXPECT_EQ(result, "");
    // Text that does not fit is cut at the right edge of the screen, so of the 85 L's 80 are
    // shown.
    const std::string shown = c.text.substr(0, static_cast<size_t>(kCols - c.col));
    EXPECT_EQ(s.row_text(c.row), std::string(static_cast<size_t>(c.col), ' ') + shown +
                                     std::string(static_cast<size_t>(kCols - c.col) - shown.size(), ' '))
        << c.text;
    EXPECT_EQ(s.at(c.row, c.col).attr, 0x1F) << c.text;
    // The columns skipped on the left are not painted: the cell before the text keeps the new
    // screen's 0x07. Text starting in column 0 has no such cell.
    if (c.col > 0) {
      EXPECT_EQ(s.at(c.row, c.col - 1).attr, 0x07) << c.text;
    }
  }
}

}  // namespace
}  // namespace cw::ui
