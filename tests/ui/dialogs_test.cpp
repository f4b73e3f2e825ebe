/*
 * Checks the pop-up boxes cell by cell, along with their tones and the cursor line settings. A
 * fixture paints a known background and keeps a copy of the screen. A test then scripts its keys,
 * calls a dialog that waits for them, and examines the screens recorded at the key reads, because
 * the box is already gone when the call returns. The live screen is then compared with the copy.
 * The wait box reads no key, so its tests look at the live screen between show and hide. Expected
 * positions are literal rows and columns of an 80-column screen.
 */
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/screen_text.h"
#include "tests/support/scripted_printer.h"
#include "tests/support/test_console.h"
#include "ui/keys.h"

namespace cw::ui {
namespace {

using namespace cw::testing;  // the test console and the screen checks

// A console whose screen shows a background and a known colour, so that
// what a pop-up covers, restores and sets back can be checked.
class PopupTest : public ::testing::Test {
 protected:
  // The flag picks a colour or a monochrome console; it has to go through the constructor because
  // the console is built before SetUp runs.
  explicit PopupTest(bool color = true) : t(color) {}
  void SetUp() override {
    fill_background(screen());
    screen().set_color(cw::ui::color_setting("W/B,GR/N"));
    // Copied last, so that it holds the finished background every later comparison relies on.
    before = screen();
  }
  Screen& screen() { return t.console.screen(); }
  // The screen as it stood when the pop-up waited for its first key.
  const Screen& while_waiting() {
    // The reference points into the recorded screens, so fetch it again after seen is cleared; a
    // loop that does not clear seen would keep getting the first case's screen.
    EXPECT_FALSE(t.keys.seen.empty());
    return t.keys.seen.front();
  }
  // Cells and current colour are checked separately, since a dialog could put the covered area
  // back and still leave its own colour set.
  void expect_screen_and_colour_restored() {
    EXPECT_TRUE(same_cells(screen(), before));
    EXPECT_EQ(screen().colors(), cw::ui::color_setting("W/B,GR/N").over({}));
  }
  TestConsole t;
  Screen before;
};

// ---------------------------------------------------------------- WAITON / WAITOFF

class WaitBox : public PopupTest {
 protected:
  // Carries the covered area from show to hide, so both calls of a test must be given the same
  // one.
  WaitBoxState state;
};

TEST_F(WaitBox, IndexingBoxTextAndTones) {
  EXPECT_TRUE(show_wait_box(t.console, state, "Indexing.."));
  const Screen& s = screen();
  // Ten characters plus two blanks and a border on each side make 16 columns; (80 - 16) / 2 = 32,
  // so the box covers columns 32-47 and the text 35-44.
  EXPECT_EQ(s.row_text(11), row_with(before, 11, 32, cp437({201}) + repeat(205, 14) + cp437({187})));
  EXPECT_EQ(s.row_text(12), row_with(before, 12, 32, cp437({186}) + "  Indexing..  " + cp437({186})));
  EXPECT_EQ(s.row_text(13), row_with(before, 13, 32, cp437({200}) + repeat(205, 14) + cp437({188})));
  EXPECT_TRUE(attrs_are(s, 12, 35, 44, 0x8E));  // blinking bright yellow
  EXPECT_TRUE(attrs_are(s, 11, 32, 47, 0x0E));
  // The blank right after the text has the plain box colour, so the blinking attribute stops with
  // the last character.
  EXPECT_EQ(s.at(12, 45).attr, 0x0E);
  // The shadow lies two columns to the right and one row down: columns 48-49 beside the box, and
  // row 14 from column 34, which is the left edge plus two.
  for (int r = 12; r <= 14; ++r) EXPECT_TRUE(attrs_are(s, r, 48, 49, kShadowAttr)) << r;
  EXPECT_TRUE(attrs_are(s, 14, 34, 49, kShadowAttr));
  // The caller's colour is already back while the box is still up, so output from the announced
  // work is not drawn in the box colours.
  EXPECT_EQ(s.colors(), cw::ui::color_setting("W/B,GR/N").over({}));
  EXPECT_EQ(t.sound.tones, (std::vector<Tone>{{800, 1}, {1600, 1}}));

  EXPECT_TRUE(hide_wait_box(t.console, state));
  // The recorder keeps adding up, so the first pair is still from showing the box; hiding plays
  // the same two tones in reverse order.
  EXPECT_EQ(t.sound.tones, (std::vector<Tone>{{800, 1}, {1600, 1}, {1600, 1}, {800, 1}}));
  expect_screen_and_colour_restored();
}

// The work a wait box announces reads no key, so nothing else would bring
// the terminal up to date: the box is presented before show_wait_box returns.
TEST(WaitBoxShown, PresentedBeforeTheWorkStarts) {
  testing::TestConsole t{{.keep_presented_frames = true}};
  WaitBoxState state;
  show_wait_box(t.console, state, "Deleting ..");
  // Counted before the box is hidden, so the one frame can only come from show_wait_box.
  ASSERT_EQ(t.display.shown.size(), 1u);
  // Eleven characters give a 17-column box; (80 - 17) / 2 = 31.5, and the half column is dropped,
  // so drawing starts at 31.
  EXPECT_TRUE(testing::shows_rows(t.display.shown[0], 11, 31,
                                  {"╔═══════════════╗", "║  Deleting ..  ║", "╚═══════════════╝"}));
  hide_wait_box(t.console, state);
  EXPECT_EQ(t.display.shown.size(), 1u);  // taken away with the next frame, not one of its own
}

TEST_F(WaitBox, DefaultTextEndsInAHalfColumn) {
  show_wait_box(t.console, state);
  // The default text has 27 characters, so the box is 33 wide and (80 - 33) / 2 = 23.5. The state
  // keeps the fraction, while the box is drawn on columns 23-55 with its shadow on 56-57.
  EXPECT_DOUBLE_EQ(state.left, 23.5);
  const Screen& s = screen();
  EXPECT_EQ(s.row_text(11), row_with(before, 11, 23, cp437({201}) + repeat(205, 31) + cp437({187})));
  EXPECT_EQ(s.text(12, 26, 27), "Now printing... please wait");
  EXPECT_TRUE(attrs_are(s, 12, 56, 57, kShadowAttr));
  // Column 58 still shows the background: the half column must not widen the shadow to a third
  // column.
  EXPECT_EQ(s.at(12, 58).attr, 0x1E);
  hide_wait_box(t.console, state);
  expect_screen_and_colour_restored();
}

// A state that was never shown has no area to put back, so the call succeeds without sound or
// drawing.
TEST_F(WaitBox, WaitoffBeforeAnyWaitonDoesNothing) {
  EXPECT_TRUE(hide_wait_box(t.console, state));
  EXPECT_TRUE(t.sound.tones.empty());
  expect_screen_and_colour_restored();
}

TEST_F(WaitBox, SecondWaitoffPutsTheOldAreaBackAgain) {
  show_wait_box(t.console, state, "Appending..");
  hide_wait_box(t.console, state);
  // Written inside the old box area (columns 31-47), so the second hide must wipe it out again
  // using the area still held in the state.
  screen().write(12, 33, "changed since");
  hide_wait_box(t.console, state);
  expect_screen_and_colour_restored();
  // Two tones for the show and two for each of the hides: the repeated hide sounds as well.
  EXPECT_EQ(t.sound.tones.size(), 6u);
}

// ---------------------------------------------------------------- YES_NO

class YesNo : public PopupTest {};

TEST_F(YesNo, ConfirmDeletionLayout) {
  t.keys.set({'y'});
  EXPECT_TRUE(ask_yes_no(t.console, "Confirm deletion"));
  const Screen& s = while_waiting();
  EXPECT_EQ(s.row_text(20), row_with(before, 20, 26, cp437({213}) + repeat(205, 26) + cp437({184})));
  // The question gets "? Y/N " added, here 16 + 6 = 22 characters. With six more columns for
  // blanks and borders the box is 28 wide, and (80 - 28) / 2 = 26 is its left edge.
  EXPECT_EQ(s.row_text(21), row_with(before, 21, 26, cp437({179}) + "  Confirm deletion? Y/N   " + cp437({179})));
  EXPECT_EQ(s.row_text(22), row_with(before, 22, 26, cp437({212}) + repeat(205, 26) + cp437({190})));
  // A one-line question leaves row 19 alone; only the two-line form starts there.
  EXPECT_EQ(s.row_text(19), before.row_text(19));
  EXPECT_TRUE(attrs_are(s, 20, 26, 53, 0x57));  // white on magenta
  // The bright text colour also covers the blank after Y/N, which is why it runs to column 50.
  EXPECT_TRUE(attrs_are(s, 21, 29, 50, 0x5F));  // bright white on magenta
  EXPECT_EQ(s.at(21, 28).attr, 0x57);
  for (int r = 21; r <= 23; ++r) EXPECT_TRUE(attrs_are(s, r, 54, 55, kShadowAttr)) << r;
  EXPECT_TRUE(attrs_are(s, 23, 28, 55, kShadowAttr));
  // Three rows of two columns at the side and 28 columns below, less the two corner cells counted
  // twice: 32. The total shows that no shadow falls anywhere else.
  EXPECT_EQ(count_attr(s, kShadowAttr), 6 + 28 - 2);
  expect_screen_and_colour_restored();
}

TEST_F(YesNo, OnlyYAndNInEitherCaseEndIt) {
  struct Case { std::vector<int> keys; bool answer; };
  const std::vector<Case> cases = {
      {{'y'}, true},
      {{'Y'}, true},
      {{'n'}, false},
      {{'N'}, false},
      {{key::kEsc, key::kEnter, 'x', ' ', key::kDown, 'y'}, true},
      {{key::kEsc, key::kEsc, key::kEnter, 'N'}, false},
  };
  for (const auto& c : cases) {
    t.keys.set(c.keys);
    t.keys.add('Y');  // would be read only if the answer key were ignored
    t.keys.seen.clear();
    EXPECT_EQ(ask_yes_no(t.console, "Confirm deletion"), c.answer);
    // One screen is recorded per key read, so the count tells which key ended the question: in the
    // fifth case the sixth key, y, does, and the spare Y stays unread.
    EXPECT_EQ(t.keys.seen.size(), c.keys.size());
    expect_screen_and_colour_restored();
  }
}

TEST_F(YesNo, TwoLineFormAsksAfterTheSecondLine) {
  t.keys.set({'n'});
  EXPECT_FALSE(ask_yes_no(t.console, "Delete estimate 00123", "and its detail file"));
  const Screen& s = while_waiting();
  // WID = (74 - 25) / 2 = 24.5: box on rows 19-22, columns 24-54.
  EXPECT_EQ(s.row_text(19), row_with(before, 19, 24, cp437({213}) + repeat(205, 29) + cp437({184})));
  // The first line is centred by itself: 29 inner columns less 21 characters leave four blanks on
  // each side.
  EXPECT_EQ(s.text(20, 24, 5), cp437({179}) + "    ");
  EXPECT_EQ(s.text(20, 29, 21), "Delete estimate 00123");
  EXPECT_EQ(s.text(20, 50, 5), "    " + cp437({179}));
  // Only the second line gets the question suffix. It is the longer one here, 19 + 6 = 25
  // characters, and so sets the box width.
  EXPECT_EQ(s.text(21, 27, 25), "and its detail file? Y/N ");
  EXPECT_EQ(s.row_text(22).substr(24, 31), cp437({212}) + repeat(205, 29) + cp437({190}));
  EXPECT_TRUE(attrs_are(s, 20, 55, 56, kShadowAttr));
  EXPECT_TRUE(attrs_are(s, 23, 26, 56, kShadowAttr));
  expect_screen_and_colour_restored();
}

TEST_F(YesNo, EmptySecondLineIsTheOneLineForm) {
  t.keys.set({'y'});
  ask_yes_no(t.console, "Confirm deletion", "");
  // Row 19 being untouched tells the forms apart, since a two-line box would have its top border
  // there.
  EXPECT_EQ(while_waiting().row_text(19), before.row_text(19));
  EXPECT_EQ(while_waiting().text(21, 29, 22), "Confirm deletion? Y/N ");
}

// The two colours default independently: without a text colour the text takes the box colour made
// bright (0x16 gives 0x1E), and a text colour given alone leaves the box at its default.
TEST_F(YesNo, ColoursPassedAndDefaulted) {
  struct Case { std::string box; std::optional<std::string> text; uint8_t box_attr, text_attr; };
  const Case cases[] = {
      {"", std::nullopt, 0x57, 0x5F},
      {"GR/B", std::nullopt, 0x16, 0x1E},  // the box colour made bright
      {"GR/B", std::string("R/W"), 0x16, 0x74},
      {"", std::string("R/W"), 0x57, 0x74},
  };
  for (const auto& c : cases) {
    t.keys.set({'y'});
    t.keys.seen.clear();
    // In this table an empty box string stands for no colour, so it is passed as nullopt and not
    // as a parsed setting.
    ask_yes_no(t.console, "Confirm deletion", "",
               {c.box.empty() ? std::nullopt : std::optional(cw::ui::color_setting(c.box)),
                c.text ? std::optional(cw::ui::color_setting(*c.text)) : std::nullopt});
    const Screen& s = while_waiting();
    EXPECT_EQ(s.at(20, 26).attr, c.box_attr) << c.box;
    EXPECT_EQ(s.at(21, 29).attr, c.text_attr) << c.box;
    expect_screen_and_colour_restored();
  }
}

// Runs the same checks on a monochrome console, where the defaults differ but the layout does not.
class MonoPopup : public PopupTest {
 protected:
  MonoPopup() : PopupTest(false) {}
};

TEST_F(MonoPopup, YesNoAndErrorDefaultsUseWhiteOnBlack) {
  // The y answers the question and the blank dismisses the error box, so seen[0] shows the first
  // dialog and seen[1] the second.
  t.keys.set({'y', ' '});
  ask_yes_no(t.console, "Confirm deletion");
  show_error(t.console, "No records found!");
  const Screen& question = t.keys.seen[0];
  EXPECT_EQ(question.at(20, 26).attr, 0x07);
  EXPECT_EQ(question.at(21, 29).attr, 0x0F);
  const Screen& error = t.keys.seen[1];
  EXPECT_EQ(error.at(19, 19).attr, 0x07);
  EXPECT_EQ(error.at(20, 31).attr, 0x0F);
  EXPECT_TRUE(attrs_are(error, 23, 21, 61, kShadowAttr));  // shadows on monochrome too
  expect_screen_and_colour_restored();
}

// ---------------------------------------------------------------- ERR_MSG

class ShowError : public PopupTest {};

TEST_F(ShowError, NoRecordsFoundLayoutTonesAndRestore) {
  t.keys.set({'x'});
  EXPECT_TRUE(show_error(t.console, "No records found!"));
  const Screen& s = while_waiting();
  // The title is part of the top border: 16 + 1 + 7 + 1 + 14 = 39 inner columns, the same as the
  // bottom border.
  EXPECT_EQ(s.row_text(19), row_with(before, 19, 19,
                                     cp437({213}) + repeat(205, 16) + cp437({185}) + " ERROR " + cp437({204}) +
                                         repeat(205, 14) + cp437({184})));
  EXPECT_EQ(s.row_text(20), row_with(before, 20, 19,
                                     cp437({179}) + std::string(11, ' ') + "No records found!" +
                                         std::string(11, ' ') + cp437({179})));
  // This line and its blanks fill the 39 inner columns exactly, 4 + 31 + 4, so the box cannot
  // become narrower for a short message.
  EXPECT_EQ(s.row_text(21), row_with(before, 21, 19,
                                     cp437({179}) + "    ** press any key to continue **    " + cp437({179})));
  EXPECT_EQ(s.row_text(22), row_with(before, 22, 19, cp437({212}) + repeat(205, 39) + cp437({190})));
  EXPECT_TRUE(attrs_are(s, 19, 19, 59, 0x47));  // white on red, title included
  EXPECT_TRUE(attrs_are(s, 20, 31, 47, 0x4F));
  EXPECT_TRUE(attrs_are(s, 21, 24, 54, 0x4F));
  EXPECT_EQ(s.at(21, 23).attr, 0x47);
  for (int r = 20; r <= 23; ++r) EXPECT_TRUE(attrs_are(s, r, 60, 61, kShadowAttr)) << r;
  EXPECT_TRUE(attrs_are(s, 23, 21, 61, kShadowAttr));
  EXPECT_EQ(s.at(23, 20).attr, 0x1E);
  // Four rows of two columns plus 41 columns below, less the shared corner of two cells, give 47.
  EXPECT_EQ(count_attr(s, kShadowAttr), 8 + 41 - 2);
  EXPECT_EQ(t.sound.tones, (std::vector<Tone>{{60, 3}, {40, 3}}));
  EXPECT_EQ(t.keys.seen.size(), 1u);
  expect_screen_and_colour_restored();
}

TEST_F(ShowError, ProgramCallWithErrcolorAsBothColours) {
  t.keys.set({key::kEsc});
  show_error(t.console, "Duplicate file number!", PopupColors::both(cw::ui::color_setting("+w/r,n/w")));
  const Screen& s = while_waiting();
  // With one setting for both colours the border is bright too, 0x4F where the default would be
  // 0x47.
  EXPECT_EQ(s.at(19, 19).attr, 0x4F);
  EXPECT_EQ(s.text(20, 29, 22), "Duplicate file number!");
  EXPECT_EQ(t.sound.tones.size(), 2u);
  expect_screen_and_colour_restored();
}

TEST_F(ShowError, SoundOnlyWhenAskedFor) {
  struct Case { bool sound; size_t tones; };
  for (const Case c : {Case{false, 0}, Case{true, 2}}) {
    t.sound.tones.clear();
    t.keys.set({' '});
    show_error(t.console, "No records found!", {}, c.sound);
    EXPECT_EQ(t.sound.tones.size(), c.tones) << c.sound;
  }
}

TEST_F(ShowError, EmptyBoxColourIsTheDefaultButEmptyTextColourIsUsedAsGiven) {
  t.keys.set({' '});
  show_error(t.console, "No records found!", {std::nullopt, cw::ui::color_setting("")});
  const Screen& s = while_waiting();
  EXPECT_EQ(s.at(19, 19).attr, 0x47);
  EXPECT_EQ(s.at(20, 31).attr, 0x07);  // the empty colour string: white on black
  expect_screen_and_colour_restored();
}

TEST_F(ShowError, BoxWidthFromTheLongerOfMessageAndThirtyFive) {
  struct Case { int length; int left, right; };
  // The width is the longer of 35 and the message length, plus 6, and the left edge is rounded
  // down. Length 36 gives 42 columns from 19 to 60, 40 gives 46 from 17 to 62, and 74 fills all
  // 80; a longer message keeps the full-width box.
  const Case cases[] = {{1, 19, 59}, {35, 19, 59}, {36, 19, 60}, {40, 17, 62}, {74, 0, 79}, {90, 0, 79}};
  for (const auto& c : cases) {
    t.keys.set({' '});
    t.keys.seen.clear();
    show_error(t.console, std::string(static_cast<size_t>(c.length), 'm'));
    const Screen& s = while_waiting();
    // Codes 213 and 184 are the top corners, so these two checks fix both edges of the box.
    EXPECT_EQ(s.at(19, c.left).ch, 213) << c.length;
    EXPECT_EQ(s.at(19, c.right).ch, 184) << c.length;
    expect_screen_and_colour_restored();
  }
}

// ---------------------------------------------------------------- PRINTOK

class PrinterReady : public PopupTest {};

TEST_F(PrinterReady, ReadyPrinterGoesAheadAtOnce) {
  testing::ScriptedPrinter printer(true);
  t.console.set_last_key(key::kEsc);  // not looked at when the printer is ready
  EXPECT_TRUE(printer_ready(t.console, printer));
  // One check is enough when the printer is ready; no box, key read or tone follows.
  EXPECT_EQ(printer.readiness_checks, 1);
  EXPECT_TRUE(t.keys.seen.empty());
  EXPECT_TRUE(t.sound.tones.empty());
  expect_screen_and_colour_restored();
}

TEST_F(PrinterReady, NotReadyShowsTheBoxAndLoopsUntilReady) {
  testing::ScriptedPrinter printer(true);
  // After the second key the next check finds the printer ready, and this ends the loop without
  // another wait.
  printer.readiness = {false, false, false};  // on entry, then before each of two waits
  t.keys.set({'a', ' '});
  EXPECT_TRUE(printer_ready(t.console, printer));
  EXPECT_EQ(t.keys.seen.size(), 2u);
  // Two tones sound before each wait, so two waits make four.
  EXPECT_EQ(t.sound.tones, std::vector<Tone>(4, Tone{660, 1}));

  const Screen& s = while_waiting();
  EXPECT_EQ(s.row_text(9), row_with(before, 9, 11,
                                    cp437({213}) + repeat(205, 19) + cp437({185}) + " Printer Error " + cp437({204}) +
                                        repeat(205, 19) + cp437({184})));
  EXPECT_EQ(s.text(10, 13, 52), "Common problems include: out of paper, paper jammed,");
  EXPECT_EQ(s.text(11, 13, 53), "off-line, printer unplugged, cable loose or unplugged");
  EXPECT_EQ(s.text(12, 13, 53), "Please check your printer and press any key to resume");
  EXPECT_EQ(s.text(13, 17, 45), "(Press Esc key to abort this print operation)");
  EXPECT_EQ(s.row_text(14), row_with(before, 14, 11, cp437({212}) + repeat(205, 55) + cp437({190})));
  // Border, blanks and text share one bright colour here, unlike the yes/no and error boxes, whose
  // default border is not bright.
  EXPECT_TRUE(attrs_are(s, 10, 11, 67, 0x4F));
  for (int r = 10; r <= 15; ++r) EXPECT_TRUE(attrs_are(s, r, 68, 69, kShadowAttr)) << r;
  EXPECT_TRUE(attrs_are(s, 15, 13, 69, kShadowAttr));
  expect_screen_and_colour_restored();
}

TEST_F(PrinterReady, EscGivesUpEvenWhenThePrinterBecameReady) {
  // Esc wins over readiness: in the second case the two scripted answers are used up on entry and
  // before the wait, yet the result is still false.
  struct Case { std::deque<bool> readiness; std::vector<int> keys; size_t tones; };
  const Case cases[] = {
      {{false, false, false, false}, {'a', key::kEsc}, 4},  // still not ready
      {{false, false}, {key::kEsc}, 2},                    // ready by the time Esc was read
  };
  for (const auto& c : cases) {
    testing::ScriptedPrinter printer(true);
    printer.readiness = c.readiness;
    t.keys.set(c.keys);
    t.keys.seen.clear();
    t.sound.tones.clear();
    // The case before ended with Esc; left as the last key, it would make this call give up at
    // once, with no box and no tones.
    t.console.set_last_key(0);
    EXPECT_FALSE(printer_ready(t.console, printer));
    EXPECT_EQ(t.sound.tones.size(), c.tones);
    expect_screen_and_colour_restored();
  }
}

TEST_F(PrinterReady, EscReadBeforeTheCallGivesUpWithoutWaiting) {
  // Not ready at entry, so here the last key does matter: an earlier Esc cancels the print before
  // the box is drawn.
  testing::ScriptedPrinter printer(false);
  t.console.set_last_key(key::kEsc);
  EXPECT_FALSE(printer_ready(t.console, printer));
  EXPECT_TRUE(t.keys.seen.empty());
  EXPECT_TRUE(t.sound.tones.empty());
  expect_screen_and_colour_restored();
}

TEST_F(MonoPopup, PrinterBoxOnMonochrome) {
  testing::ScriptedPrinter printer(true);
  printer.readiness = {false, false};
  t.keys.set({' '});
  EXPECT_TRUE(printer_ready(t.console, printer));
  // The border itself is bright white, where the other monochrome boxes use 0x07 for it.
  EXPECT_EQ(while_waiting().at(9, 11).attr, 0x0F);
  expect_screen_and_colour_restored();
}

// ---------------------------------------------------------------- cursor shape

TEST(CursorShape, SetAndReadBack) {
  struct Case { int start, end; int top, bot; };
  // Only the low eight bits of each value are kept: 0x106 reads back as 6, 0x207 as 7 and -1 as
  // 255.
  const Case cases[] = {{6, 7, 6, 7}, {32, 0, 32, 0}, {0x106, 0x207, 6, 7}, {-1, 13, 255, 13}};
  for (const auto& c : cases) {
    Screen s;
    set_cursor_lines(s, c.start, c.end);
    EXPECT_EQ(cursor_top_line(s), c.top) << c.start;
    EXPECT_EQ(cursor_bottom_line(s), c.bot) << c.end;
  }
}

TEST(CursorShape, HiddenCursorReadsWithBitFiveSet) {
  Screen s;
  set_cursor_lines(s, 6, 7);
  EXPECT_TRUE(s.cursor_shown());
  // A start line of 32 is 0x20, exactly bit five, which hides the cursor; the value still reads
  // back, so a caller can save and restore a hidden cursor.
  set_cursor_lines(s, 32, 0);
  EXPECT_NE(cursor_top_line(s) & 0x20, 0);
  EXPECT_FALSE(s.cursor_shown());
}

}  // namespace
}  // namespace cw::ui
