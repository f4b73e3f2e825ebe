/*
 * Checks light_bar_menu and the column arithmetic in menu_message_col. Each menu test hands a
 * TestConsole its keys beforehand, runs the menu to its end, and then compares the returned number
 * with the screen copies in t.keys.seen, one for each wait for a key. The choice argument goes
 * both ways: it carries the starting prompt in and the result out. The fixture fills the message
 * row with a pattern first, so a message that was not taken away, or a row that was wiped blank,
 * shows up as a difference.
 */
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/screen_text.h"
#include "tests/support/test_console.h"
#include "ui/keys.h"

namespace cw::ui {
namespace {

using testing::attrs_are;
using testing::repeat;
using testing::same_cells;
using testing::TestConsole;

// Both values must agree with the N/W,W+/R setting in SetUp: the high hex digit is the background,
// the low one the text colour.
constexpr uint8_t kStandard = 0x70;  // black on white
constexpr uint8_t kEnhanced = 0x4F;  // bright white on red

// A 67-character message: the words with blanks before and after.
std::string padded(const std::string& words, int before) {
  // The words and the blanks before them must fit in 67 characters, because the unsigned
  // subtraction below would wrap otherwise. "Browse the lines" has 16 characters, so with 25
  // before it 26 blanks follow.
  std::string m = std::string(static_cast<size_t>(before), ' ') + words;
  return m + std::string(67 - m.size(), ' ');
}

class LightBarMenu : public ::testing::Test {
 protected:
  // The copy in before is taken last, once the colours and the pattern are set, so that it is the
  // screen exactly as a menu finds it.
  void SetUp() override {
    Screen& s = t.console.screen();
    s.set_color(cw::ui::color_setting("N/W,W+/R"));
    s.fill_rect(kMenuMessageRow, 0, kMenuMessageRow, kCols - 1, 177, kStandard);  // the row-24 pattern
    before = s;
  }
  // The keys must include one that ends the menu; choice is changed by the call.
  int run(std::optional<int>& choice, std::initializer_list<int> keys) {
    t.keys.set(keys);
    return light_bar_menu(t.console, prompts, choice);
  }
  const Screen& screen() { return t.console.screen(); }

  TestConsole t;
  Screen before;
  // Two full-width messages, a short one and an empty one cover the ways row 24 can change. The
  // first and last prompts share a first letter in different case, which tests the search by typed
  // character.
  const std::vector<MenuPrompt> prompts = {
      {5, 10, "Add line", padded("Add a line to the estimate", 20)},
      {6, 10, "Browse", padded("Browse the lines", 25)},
      {7, 10, "Close", "Close it"},
      {8, 10, "add more", ""},
  };
};

TEST_F(LightBarMenu, StartKeysAndResult) {
  // The keys of a case end with the one that should decide. Starting at 1, Left twice goes to 4
  // and then to 3.
  struct Case { std::optional<int> start; std::vector<int> keys; int result; };
  const std::vector<Case> cases = {
      {std::nullopt, {key::kEnter}, 1},          // no number: the first prompt
      {0, {key::kEnter}, 1},
      {-2, {key::kEnter}, 1},
      {3, {key::kEnter}, 3},
      {4, {key::kEnter}, 4},
      {9, {key::kEnter}, 4},                     // more than the prompts: the last
      {1, {key::kUp, key::kEnter}, 4},           // wraps backwards
      {1, {key::kLeft, key::kLeft, key::kEnter}, 3},
      {4, {key::kDown, key::kEnter}, 1},         // wraps forwards
      {4, {key::kRight, key::kRight, key::kEnter}, 2},
      {1, {key::kDown, key::kDown, key::kDown, key::kDown, key::kEnter}, 1},
      {2, {key::kEnd, key::kEnter}, 4},
      {3, {key::kHome, key::kEnter}, 1},
      {1, {'b'}, 2},                             // chosen at once by its first character
      {1, {'B'}, 2},
      {4, {'c'}, 3},
      {3, {'A'}, 1},                             // the first of two prompts beginning with a
      {2, {'a'}, 1},
      {1, {'x', 'z', key::kF9, key::kTab, key::kDown, key::kEnter}, 2},  // other keys ignored
      {2, {key::kEsc}, 0},
      {3, {key::kDown, key::kEsc}, 0},
  };
  for (const auto& c : cases) {
    std::optional<int> choice = c.start;
    t.keys.set(c.keys);
    t.keys.add(key::kEnter);  // read only if the deciding key were not taken as one
    const int result = light_bar_menu(t.console, prompts, choice);
    // -99 stands for a start without a number in the failure message.
    SCOPED_TRACE(::testing::Message() << "start " << c.start.value_or(-99) << " result " << result);
    EXPECT_EQ(result, c.result);
    // The result is also stored in choice, including the 0 after Esc.
    EXPECT_EQ(choice, std::optional<int>(c.result));
    // The extra Enter must still be there: one key pending means that the last key of the case
    // ended the menu by itself.
    EXPECT_EQ(t.keys.pending(), 1u);
  }
}

TEST_F(LightBarMenu, CurrentPromptEnhancedOthersStandardMessageCentred) {
  std::optional<int> choice = 2;
  // The start is prompt 2 and the two Downs go to 3 and 4, so the three copies show one prompt
  // each, taken before the key that leaves it.
  run(choice, {key::kDown, key::kDown, key::kEnter});
  ASSERT_EQ(t.keys.seen.size(), 3u);

  const Screen& first = t.keys.seen[0];
  EXPECT_EQ(first.text(5, 10, 8), "Add line");
  EXPECT_EQ(first.text(6, 10, 6), "Browse");
  EXPECT_EQ(first.text(7, 10, 5), "Close");
  EXPECT_EQ(first.text(8, 10, 8), "add more");
  EXPECT_TRUE(attrs_are(first, 5, 10, 17, kStandard));
  EXPECT_TRUE(attrs_are(first, 6, 10, 15, kEnhanced));
  EXPECT_TRUE(attrs_are(first, 7, 10, 14, kStandard));
  // (79 - 67) / 2 gives column 6, so the message covers columns 6 to 72 and 7 pattern cells remain
  // on its right.
  EXPECT_EQ(first.row_text(24), repeat(177, 6) + padded("Browse the lines", 25) + repeat(177, 7));
  EXPECT_TRUE(attrs_are(first, 24, 6, 72, kStandard));

  // A shorter message stands on the row as the menu found it.
  const Screen& second = t.keys.seen[1];
  EXPECT_TRUE(attrs_are(second, 6, 10, 15, kStandard));
  EXPECT_TRUE(attrs_are(second, 7, 10, 14, kEnhanced));
  // "Close it" has 8 characters: (79 - 8) / 2 rounds down to 35, and 80 - 35 - 8 leaves 37 cells.
  // The pattern on both sides shows that the longer message before it was removed.
  EXPECT_EQ(second.row_text(24), repeat(177, 35) + "Close it" + repeat(177, 37));

  // An empty message leaves the row as the menu found it.
  const Screen& third = t.keys.seen[2];
  EXPECT_TRUE(attrs_are(third, 8, 10, 17, kEnhanced));
  EXPECT_EQ(third.row_text(24), before.row_text(24));
}

// No Enter follows the letter, so the screen checked here is what the menu leaves behind on
// return, with prompt 3 highlighted and its message shown.
TEST_F(LightBarMenu, TypedCharacterMovesTheHighlightToTheChoice) {
  std::optional<int> choice;
  EXPECT_EQ(run(choice, {'c'}), 3);
  EXPECT_TRUE(attrs_are(screen(), 5, 10, 17, kStandard));
  EXPECT_TRUE(attrs_are(screen(), 7, 10, 14, kEnhanced));
  EXPECT_EQ(screen().row_text(24), repeat(177, 35) + "Close it" + repeat(177, 37));
}

TEST_F(LightBarMenu, NoMessagesLeaveRow24Untouched) {
  Screen& s = t.console.screen();
  // Text replaces part of the pattern, so that a menu which redrew the row from anything but its
  // present contents would be noticed.
  s.write(24, 0, "F1 help  Esc leave");
  const std::string row24 = s.row_text(24);
  const std::vector<MenuPrompt> plain = {{2, 2, "One", ""}, {3, 2, "Two", ""}};
  std::optional<int> choice;
  t.keys.set({key::kDown, key::kUp, key::kEnter});
  EXPECT_EQ(light_bar_menu(t.console, plain, choice), 1);
  for (const Screen& seen : t.keys.seen) EXPECT_EQ(seen.row_text(24), row24);
  EXPECT_EQ(s.row_text(24), row24);
}

TEST_F(LightBarMenu, MenuBarPromptsBeginWithABlankSoLettersChooseNothing) {
  const std::vector<MenuPrompt> bar = {
      {0, 1, " Basics ", padded("Enter master data that is accessed and used by all estimate files", 1)},
      {0, 11, " Development ", padded("Build individual estimates and append files", 12)},
      {0, 26, " Reports ", padded("Print reports", 27)},
      {0, 37, " Utilities ", padded("Program setup and utilities", 21)},
      {0, 50, " Quit ", padded("Quit Claimwright Program", 22)},
  };
  std::optional<int> choice;
  // The three letters match no prompt, as every prompt here starts with a blank. Right then moves
  // from 1 to 2, and the last copy was taken while the menu waited for Enter.
  t.keys.set({'B', 'd', 'q', key::kRight, key::kEnter});
  EXPECT_EQ(light_bar_menu(t.console, bar, choice), 2);
  const Screen& s = t.keys.seen.back();
  EXPECT_EQ(s.row_text(24), repeat(177, 6) + padded("Build individual estimates and append files", 12) + repeat(177, 7));
  EXPECT_EQ(s.text(0, 11, 13), " Development ");
  EXPECT_TRUE(attrs_are(s, 0, 11, 23, kEnhanced));
  EXPECT_TRUE(attrs_are(s, 0, 1, 8, kStandard));

  // A blank is a first character too: it chooses the first prompt.
  choice = 4;
  t.keys.set({' '});
  EXPECT_EQ(light_bar_menu(t.console, bar, choice), 1);
}

// With an empty list choice is overwritten with 0 as well, and the cells stay as they were.
TEST_F(LightBarMenu, NoPromptsGivesZeroWithoutWaiting) {
  std::optional<int> choice = 3;
  EXPECT_EQ(light_bar_menu(t.console, {}, choice), 0);
  EXPECT_EQ(choice, std::optional<int>(0));
  EXPECT_TRUE(t.keys.seen.empty());
  EXPECT_TRUE(same_cells(screen(), before));
}

// Length 10 gives 69 / 2, rounded down to 34. Lengths of 78 and more give 0; 85 would otherwise
// lead to a negative column.
TEST(MenuMessageColumn, HalfOfSeventyNineLessTheLengthRoundedDown) {
  struct Case { int length, col; };
  const Case cases[] = {{67, 6}, {8, 35}, {10, 34}, {0, 39}, {78, 0}, {79, 0}, {85, 0}};
  for (const auto& c : cases) EXPECT_EQ(menu_message_col(c.length), c.col) << c.length;
}

}  // namespace
}  // namespace cw::ui
