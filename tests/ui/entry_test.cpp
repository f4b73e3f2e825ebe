/*
 * Feeds scripted keystrokes to the field editor and checks what it leaves behind: the variable,
 * the screen text, the last key and the number of refusal tones. A test fills the key queue first,
 * then runs read_field for one field or queues several in an Entry and calls read(), which works
 * through the script without pausing. The table-driven tests reuse one console and one settings
 * object for all their rows, so a loop has to clear what the row before it left. Hot keys double
 * as probes: a procedure bound to a key can look at the screen or the variable in the middle of a
 * read.
 */
#include "ui/entry.h"

#include <gtest/gtest.h>

#include "tests/support/screen_text.h"
#include "tests/support/test_console.h"

namespace cw::ui {
namespace {


constexpr int kRow = 5, kCol = 10;

// GoogleTest builds a new fixture for each test, so insert mode, hot keys, tones and the clock's
// date never pass from one test to the next. Inside a test they persist between reads.
class EntryTest : public ::testing::Test {
 protected:
  EntryTest() {
    // The settings keep only the clock's address, so a later set_today() on the fixture's clock
    // takes effect in the next read without touching the settings.
    settings.clock = &clock;
    console().screen().set_color(cw::ui::color_setting("W+/B,N/W"));
  }
  Console& console() { return hc.console; }
  Screen& screen() { return hc.console.screen(); }
  // Scripts add up: a second call before the read appends to the keys still waiting. The date
  // message test relies on this when it queues {Esc} after the typed digits.
  void keys(std::string_view script) {
    hc.keys.script(script);
  }
  // Counts since the tones were last cleared, so a loop that compares it per row must clear
  // hc.sound.tones first.
  size_t beeps() const { return hc.sound.tones.size(); }
  std::string shown(int row, int col, int len) { return screen().text(row, col, len); }

  testing::TestConsole hc;
  FixedClock clock{Date{2026, 12, 22}};
  EntrySettings settings;
  const ColorScheme colors = ColorScheme::for_display(true);  // for the message row, where a test asks
  // The high digit is the background and the low digit the foreground: blue is 1 and bright white
  // is F, which gives 0x1F. N/W is black 0 on white 7, hence 0x70.
  static constexpr uint8_t kStandard = 0x1F;  // W+/B
  static constexpr uint8_t kEnhanced = 0x70;  // N/W
};

// --- one text field: typed keys in, stored value, shown text and last key out ---

struct TextCase {
  const char* picture;
  const char* start;
  const char* keys;
  const char* stored;
  // A control code such as 13 for Enter or 27 for Esc, or the typed character itself when that
  // character filled the field and so ended the read.
  int last_key;
  size_t beeps;
};

TEST_F(EntryTest, TextFieldEditing) {
  // Positions count from 0. In a full field {End} stands on the last character, so in "abcde" two
  // steps left from 4 reach 2 and Z gives "abZde"; in "abc  " it stands after the text, at 3, and
  // {Bs} removes the c. Under "99/99/99" the cursor visits 0, 1, 3, 4, 6 and 7 only: two steps
  // right from the start land on 3, so 9 turns 12/25/26 into 12/95/26.
  const TextCase cases[] = {
      {"", "     ", "abc{Enter}", "abc  ", 13, 0},
      {"@!", "     ", "abc{Enter}", "ABC  ", 13, 0},
      {"@!", "     ", "Kitch", "KITCH", 'h', 0},               // typing past the end leaves
      {"", "abcde", "{Home}X{Enter}", "Xbcde", 13, 0},           // overwrite
      {"", "abc  ", "{Ins}X{Ins}{Enter}", "Xabc ", 13, 0},        // insert pushes the rest right
      {"", "abcde", "{Ins}X{Ins}{Enter}", "abcde", 13, 1},        // ... but never off the end
      {"", "abc  ", "{End}{Bs}{Enter}", "ab   ", 13, 0},
      {"", "abcde", "{Bs}{Enter}", "abcde", 13, 0},               // nothing left of the start
      {"", "abcde", "{Del}{Enter}", "bcde ", 13, 0},
      {"", "abcde", "{Right}{Right}{CtrlY}{Enter}", "ab   ", 13, 0},
      {"", "abcde", "xy{CtrlU}{Enter}", "abcde", 13, 0},
      {"", "one two  ", "{CtrlRight}X{Enter}", "one Xwo  ", 13, 0},
      {"", "one two  ", "{End}{CtrlLeft}X{Enter}", "one Xwo  ", 13, 0},
      {"", "abcde", "{End}{Left}{Left}Z{Enter}", "abZde", 13, 0},
      {"@K", "abcde", "x{Enter}", "x    ", 13, 0},                 // first key clears
      {"@K", "abcde", "{Right}x{Enter}", "axcde", 13, 0},          // ... unless the cursor moved
      {"", "abcde", "xy{Esc}", "abcde", 27, 0},
      {"99/99/99", "  /  /  ", "122526", "12/25/26", '6', 0},     // slashes are skipped
      {"99/99/99", "  /  /  ", "1a2{Enter}", "12/  /  ", 13, 1},  // a letter is refused
      {"99/99/99", "12/25/26", "{Del}{Enter}", " 2/25/26", 13, 0},  // fixed places: Del blanks
      {"99/99/99", "12/25/26", "{Right}{Right}9{Enter}", "12/95/26", 13, 0},
      {"99/99/99", "12/25/26", "{Ins}{Right}{Right}9{Ins}{Enter}", "12/95/26", 13, 0},  // no insert
      {"99/99/99", "12/25/26", "{Right}{Right}{Right}{Bs}{Enter}", "12/ 5/26", 13, 0},
      {"(999)999-9999", "             ", "2125551234", "(212)555-1234", '4', 0},
      {"###", "   ", " -5", " -5", '5', 0},
      {"999", "   ", "-5{Enter}", "5  ", 13, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " / " + c.start + " / " + c.keys);
    hc.sound.tones.clear();
    // Insert mode lives in the settings and outlasts a read, so every row starts from overwrite
    // whatever the row before it did.
    settings.insert = false;
    std::string var = c.start;
    keys(c.keys);
    const int last = read_field(console(), settings, kRow, kCol, var, c.picture);
    EXPECT_EQ(var, c.stored);
    EXPECT_EQ(last, c.last_key);
    EXPECT_EQ(console().last_key(), c.last_key);
    // The width compared is that of the variable, which works because the templates in this table
    // are exactly as long as their start values.
    EXPECT_EQ(shown(kRow, kCol, static_cast<int>(var.size())), format_text(var, c.picture));
    EXPECT_EQ(beeps(), c.beeps);
    // Catches a read that ends too early. Rows without {Enter} count on the last character to end
    // the read, so their scripts carry no closing key.
    EXPECT_EQ(hc.keys.pending(), 0u);
  }
}

// With confirm off, 'c' would fill the three positions and end the read. With it on, the cursor
// waits behind the last position, 'd' costs one tone, and only {Enter} leaves.
TEST_F(EntryTest, ConfirmSettingWaitsForAKeyAfterTheLastPosition) {
  settings.confirm = true;
  std::string var = "   ";
  keys("abcd{Bs}e{Enter}");  // 'd' is refused past the end; Backspace takes back 'c'
  EXPECT_EQ(read_field(console(), settings, kRow, kCol, var), 13);
  EXPECT_EQ(var, "abe");
  EXPECT_EQ(beeps(), 1u);
}

// Confirm is off here, so the 32nd character is stored and ends the read at once, and its own code
// is the result.
TEST_F(EntryTest, TypingThe32ndCharacterEndsASetupName) {
  std::string company(32, ' ');
  const std::string typed = "ACME ADJUSTERS AND APPRAISERS IN";  // 32 characters
  ASSERT_EQ(typed.size(), 32u);
  keys(typed + "rest");
  EXPECT_EQ(read_field(console(), settings, 10, 42, company), 'N');
  EXPECT_EQ(company, typed);
  EXPECT_EQ(hc.keys.pending(), 4u);  // what follows belongs to the next step
}

// The second read gets no {Ins}, yet x still pushes "yz " to the right and gives "xyz". In
// overwrite mode the result would be "xz ".
TEST_F(EntryTest, InsertModeIsKeptBetweenReads) {
  std::string a = "bc ", b = "yz ";
  keys("{Ins}a{Enter}");
  read_field(console(), settings, kRow, kCol, a);
  keys("x{Enter}");
  read_field(console(), settings, kRow + 1, kCol, b);
  EXPECT_EQ(a, "abc");
  EXPECT_EQ(b, "xyz");
  EXPECT_TRUE(settings.insert);
}

// Four template positions edit only the first four characters, and the tail "efgh" is kept. Typing
// 12 replaces "ab"; the letters "cd" stay although "9" would refuse them as typed input, because
// only new keys are tested.
TEST_F(EntryTest, AVariableLongerThanItsTemplateKeepsTheRest) {
  std::string var = "abcdefgh";
  keys("XY{Enter}");
  read_field(console(), settings, kRow, kCol, var, "@! 9999");
  EXPECT_EQ(var, "abcdefgh");  // letters refused by "9"
  keys("12{Enter}");
  read_field(console(), settings, kRow, kCol, var, "9999");
  EXPECT_EQ(var, "12cdefgh");
}

// --- numbers ---

struct NumberCase {
  const char* picture;
  double start;
  const char* keys;
  double stored;
  // Also sets how many columns are compared, so it must be written at the full width of the
  // picture, leading blanks included.
  const char* shown;
  int last_key;
  size_t beeps;
};

TEST_F(EntryTest, NumberFieldEditing) {
  // Digits fill the places before the point, then run on behind it: 123456 under "9999.99" becomes
  // 1234 and 56, and the 6 fills the last place and ends the read. Backspace crosses the point the
  // other way: 12.3 loses the 3, then the 2, and 9 makes 19. After {Right} the field is edited in
  // place, so 5 lands in the blank before 12.50 and gives 512.5.
  const NumberCase cases[] = {
      {"9999.99", 12.5, "3{Enter}", 3, "   3.00", 13, 0},          // the first digit replaces
      {"9999.99", 0, "12.5{Enter}", 12.5, "  12.50", 13, 0},
      {"999.99", 0, "12.5{Enter}", 12.5, " 12.50", 13, 0},         // overhead 12.5 -> 12.50
      {"999.99", 0, "10{Enter}", 10, " 10.00", 13, 0},             // profit 10 -> 10.00
      {"9999.99", 12.5, "{Enter}", 12.5, "  12.50", 13, 0},
      {"9999.99", 12.5, ".75", 12.75, "  12.75", '5', 0},    // "." first keeps the units
      {"9999.99", 12.5, ".{Enter}", 12, "  12.00", 13, 0},
      {"9999.99", 0, "-3.5{Enter}", -3.5, "  -3.50", 13, 0},
      {"9999.99", 0, "123456", 1234.56, "1234.56", '6', 0},       // filled: leaves the field
      {"9999.99", 0, "12345{Enter}", 1234.5, "1234.50", 13, 0},
      {"9999.99", 0, "1a2{Enter}", 12, "  12.00", 13, 1},
      {"9999.99", 0, "1-{Enter}", 1, "   1.00", 13, 1},           // no sign after a digit
      {"9999.99", 0, "12.-{Enter}", 12, "  12.00", 13, 1},        // nor in the decimals
      {"9999.99", 12.5, "{Right}5{Enter}", 512.5, " 512.50", 13, 0},  // arrows: overwrite in place
      {"9999.99", 0, "12{Bs}{Enter}", 1, "   1.00", 13, 0},
      {"9999.99", 0, "12.3{Bs}{Bs}9{Enter}", 19, "  19.00", 13, 0},  // back over the point
      {"9999.99", 12.5, "{CtrlY}{Enter}", 0, "   0.00", 13, 0},
      {"9999.99", 12.5, "77{Esc}", 12.5, "  12.50", 27, 0},
      {"9999.99", 12.5, "{Del}{Enter}", 12.5, "  12.50", 13, 0},  // deleting a blank
      {"999", 0, "123", 123, "123", '3', 0},
      {"999", 0, "-5{Enter}", -5, " -5", 13, 0},
      {"999", 7, ".{Enter}", 7, "  7", 13, 1},                    // no decimals to go to
      {"999", 0, "-{Enter}", 0, "  0", 13, 0},
      {"999.99", 0, "999.99", 999.99, "999.99", '9', 0},
      {"999999.99", 0, "1234567{Enter}", 123456.7, "123456.70", 13, 0},  // the 7th digit goes after the point
      {"", 12.5, "7{Enter}", 7, "      7.00", 13, 0},              // no picture: 10 wide, 2 decimals
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " / " + std::to_string(c.start) + " / " + c.keys);
    hc.sound.tones.clear();
    double var = c.start;
    keys(c.keys);
    const int last = read_field(console(), settings, kRow, kCol, var, c.picture);
    // The value comes back from decimal digits, and numbers such as 1234.56 have no exact binary
    // form, so this allows the few units of rounding that GoogleTest accepts for doubles.
    EXPECT_DOUBLE_EQ(var, c.stored);
    EXPECT_EQ(last, c.last_key);
    EXPECT_EQ(shown(kRow, kCol, static_cast<int>(std::string_view(c.shown).size())), c.shown);
    EXPECT_EQ(beeps(), c.beeps);
    EXPECT_EQ(hc.keys.pending(), 0u);
  }
}

// The limits come from the picture "999.99": three places before the point allow 999.99, but a
// minus sign takes one of them, so the lowest value is -99.99.
TEST_F(EntryTest, NumberTooLargeForItsPictureIsRefusedUntilRetyped) {
  // A value put into the variable by the program (the calculator's result)
  // that the picture cannot hold: leaving is refused, with the reason on
  // row 24, edited or not, however the read would end.
  settings.messages = &colors;
  struct Case {
    bool text_first;  // a text field before the number, else after it
    double start;
    const char* keys;
    double stored;
    const char* message;  // on row 24 at the first refusal
    // One tone per refused attempt to leave. In the second row {Enter}, {CtrlW} and {Down} are all
    // refused, which makes 3; the 7 then replaces the whole number and the next {Enter} gets
    // through.
    size_t beeps;
  } cases[] = {
      {false, 123456, "{Enter}12{Enter}{Enter}", 12, "Too large for this field: at most 999.99", 1},
      {false, 123456, "{Enter}{CtrlW}{Down}7{Enter}{Enter}", 7, "Too large for this field: at most 999.99", 3},
      {false, -123456, "{Enter}1{Enter}{Enter}", 1, "Too small for this field: at least -99.99", 1},
      {false, 123456, "{Enter}{Esc}", 123456, "Too large for this field: at most 999.99", 1},  // Esc keeps it
      {true, 123456, "x{CtrlW}5{CtrlW}", 5, "Too large for this field: at most 999.99", 1},  // Ctrl-W elsewhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    hc.sound.tones.clear();
    // Dropped so that the search below cannot find a refusal recorded during an earlier row.
    hc.keys.seen.clear();
    // Text on row 24 before the read makes the restoring visible; on a blank row, merely erasing
    // the message would pass as well.
    screen().write(24, 0, "BEFORE");
    const std::string before = cw::testing::row_text(screen(), 24);
    double big = c.start;
    std::string text = "  ";
    keys(c.keys);
    // The Entry works on the variables themselves, so they are declared before it and must stay
    // alive until read() returns.
    Entry e(console(), settings);
    if (c.text_first) e.field(kRow - 1, kCol, "TEXT", text);
    e.field(kRow, kCol, "BIG", big, "999.99");
    if (!c.text_first) e.field(kRow + 1, kCol, "TEXT", text);
    e.read();
    EXPECT_EQ(big, c.stored);
    EXPECT_EQ(beeps(), c.beeps);
    // The message is gone once the read ends, so it is looked up in the screens recorded while the
    // editor waited for keys.
    const ui::Screen& refused = cw::testing::find_seen(hc.keys, cw::testing::row_contains(24, "for this field"));
    EXPECT_EQ(cw::testing::row_text(refused, 24), cw::testing::message_row(c.message));
    EXPECT_EQ(cw::testing::row_text(screen(), 24), before);  // given back when the read ends
    EXPECT_EQ(hc.keys.pending(), 0u);
  }
  double precise = 1.005;  // shown as 1.01, stored with all its digits until edited
  // {Right} moves the cursor without editing. Were the shown text read back into the variable all
  // the same, 1.005 would turn into the rounded number on screen.
  keys("{Right}{Enter}");
  read_field(console(), settings, kRow, kCol, precise, "9999.99");
  EXPECT_EQ(precise, 1.005);
}

TEST_F(EntryTest, NumberShowsTheDigitsWhereTheyAreTyped) {
  double var = 12.5;
  // {F2} takes a snapshot between keys. While whole digits are typed the 4 stays at the left edge;
  // the point moves it up against the decimals, and the 5 then follows behind it.
  keys("4{F2}.{F2}5{F2}{Enter}");
  std::vector<std::string> seen;
  console().set_hotkey(key::kF2, [&] { seen.push_back(shown(kRow, kCol, 7)); });
  read_field(console(), settings, kRow, kCol, var, "9999.99");
  EXPECT_EQ(seen, (std::vector<std::string>{"4   .  ", "   4.  ", "   4.5 "}));
  EXPECT_EQ(var, 4.5);
}

// --- dates ---

struct DateCase {
  // Decides what an impossible or partly filled date does: kRefuse sounds a tone and holds the
  // cursor in the field, kStoreEmpty stores an empty date without a tone and lets the cursor
  // leave.
  BadDate bad;
  Date start;
  const char* keys;
  Date stored;
  int last_key;
  size_t beeps;
};

TEST_F(EntryTest, DateFieldEditing) {
  const Date xmas{2026, 12, 25};
  // With the clock in 2026, year 46 is read as 2046 and 47 as 1947, so the window ends twenty
  // years ahead. After a refusal the digits stay and typing starts over at the month: 133126
  // followed by 12 gives 12/31/26. In the same way 0704 over 12/25/26 keeps the year.
  const DateCase cases[] = {
      {BadDate::kRefuse, Date{}, "122526", xmas, '6', 0},
      {BadDate::kRefuse, Date{}, "010147", Date{1947, 1, 1}, '7', 0},  // the century window
      {BadDate::kRefuse, Date{}, "123146", Date{2046, 12, 31}, '6', 0},
      {BadDate::kRefuse, Date{}, "{Enter}", Date{}, 13, 0},
      {BadDate::kRefuse, xmas, "{CtrlY}{Enter}", Date{}, 13, 0},         // all blank: empty date
      {BadDate::kRefuse, xmas, "{Enter}", xmas, 13, 0},
      {BadDate::kRefuse, xmas, "0704{Enter}", Date{2026, 7, 4}, 13, 0},
      {BadDate::kRefuse, Date{}, "13312612{Enter}", Date{2026, 12, 31}, 13, 1},  // refused, retyped
      {BadDate::kRefuse, Date{}, "023126{Esc}", Date{}, 27, 1},
      {BadDate::kRefuse, Date{}, "12{Enter}{Esc}", Date{}, 27, 1},       // partly filled
      {BadDate::kRefuse, xmas, "022925{Esc}", xmas, 27, 1},              // 2025 is no leap year
      {BadDate::kRefuse, Date{}, "022924", Date{2024, 2, 29}, '4', 0},
      {BadDate::kStoreEmpty, xmas, "133126", Date{}, '6', 0},            // identification form rule
      {BadDate::kStoreEmpty, xmas, "{CtrlY}12{Enter}", Date{}, 13, 0},
      {BadDate::kStoreEmpty, Date{}, "010226", Date{2026, 1, 2}, '6', 0},
      {BadDate::kRefuse, xmas, "a{Enter}", xmas, 13, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " from " + c.start.to_mdy());
    hc.sound.tones.clear();
    Date var = c.start;
    keys(c.keys);
    const int last = read_field(console(), settings, 12, 47, var, c.bad);
    EXPECT_EQ(var, c.stored);
    EXPECT_EQ(last, c.last_key);
    // After {Esc} this proves that the refused digits were replaced on screen by the restored
    // date.
    EXPECT_EQ(shown(12, 47, 8), c.stored.to_mdy());
    EXPECT_EQ(beeps(), c.beeps);
    EXPECT_EQ(hc.keys.pending(), 0u);
  }
}

TEST_F(EntryTest, AnImpossibleDateSaysWhyInTheMessageRow) {
  settings.messages = &colors;
  const struct {
    const char* typed;
    const char* message;
  } cases[] = {
      {"134524", "No month 13: the month comes first, MM/DD/YY"},
      {"022923", "February 2023 has 28 days"},
      {"043126", "April 2026 has 30 days"},
      {"120026", "No day 00: the days of a month start at 01"},
      {"12{Enter}", "Incomplete date: type all of MM/DD/YY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    hc.keys.seen.clear();
    screen().write(24, 0, "BEFORE");
    const std::string before = cw::testing::row_text(screen(), 24);
    Date var;
    keys(c.typed);
    // Taken before {Esc} is queued, so it equals the number of typed keys. One screen is recorded
    // per key wanted, which makes this the index of the screen shown while waiting for {Esc}: 6
    // for six digits, 3 for "12{Enter}".
    const size_t refused_at = hc.keys.pending();
    keys("{Esc}");
    EXPECT_EQ(read_field(console(), settings, 12, 47, var), 27);
    EXPECT_EQ(cw::testing::row_text(hc.keys.seen.at(refused_at), 24), cw::testing::message_row(c.message));
    EXPECT_EQ(cw::testing::row_text(screen(), 24), before);
    EXPECT_EQ(var, Date{});
  }
}

// The window moves with the clock: from 1990, twenty years ahead is 2010, so 05 means 2005 while
// 11 falls back to 1911.
TEST_F(EntryTest, DateWindowFollowsTheClock) {
  clock.set_today(Date{1990, 6, 1});
  Date d;
  keys("010105");
  read_field(console(), settings, 12, 47, d);
  EXPECT_EQ(d, (Date{2005, 1, 1}));
  keys("010111");
  read_field(console(), settings, 12, 47, d);
  EXPECT_EQ(d, (Date{1911, 1, 1}));
}

// --- several fields ---

TEST_F(EntryTest, EnterUpAndDownMoveBetweenFields) {
  std::string a = "   ", b = "   ", c = "   ";
  Entry e(console(), settings);
  e.field(3, 5, "A", a).field(4, 5, "B", b).field(5, 5, "C", c);
  EXPECT_EQ(e.size(), 3u);
  // The second {Up} finds no field above and stays in A. Coming back put the cursor at the start,
  // so x overwrites the a typed earlier.
  keys("a{Enter}b{Up}{Up}x{Down}{Down}c{Tab}");
  EXPECT_EQ(e.read(), key::kTab);  // leaving the last field ends the read
  EXPECT_EQ(a, "x  ");
  EXPECT_EQ(b, "b  ");
  EXPECT_EQ(c, "c  ");
  EXPECT_EQ(e.size(), 0u);  // the queue is spent
}

// The two-character field is full after 01, so the k already goes to the next field without
// {Enter}. Each field applies its own "@!", hence the capitals.
TEST_F(EntryTest, TypingPastTheEndMovesToTheNextField) {
  std::string phase = "  ", desc(24, ' ');
  Entry e(console(), settings);
  e.field(4, 22, "MPHASE", phase, "@!").field(4, 41, "MPHASEDESC", desc, "@!");
  keys("01kitchen{CtrlW}");
  EXPECT_EQ(e.read(), 23);
  EXPECT_EQ(phase, "01");
  EXPECT_EQ(desc, "KITCHEN                 ");
}

TEST_F(EntryTest, EndingKeysKeepEditsAndEscRestoresOnlyTheCurrentField) {
  struct Case {
    const char* ending;
    int key;
    const char* second;
  };
  const Case cases[] = {
      {"{CtrlW}", 23, "yld"}, {"{PgDn}", 3, "yld"}, {"{PgUp}", 18, "yld"},
      {"{Enter}", 13, "yld"}, {"{Down}", 24, "yld"}, {"{Esc}", 27, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ending);
    std::string first = "old", second = "old", third = "old";
    Entry e(console(), settings);
    e.field(3, 5, "A", first).field(4, 5, "B", second);
    // {Enter} has already settled the first field as "xld" by the time the ending key arrives in
    // the second, so {Esc} can only undo the y.
    keys(std::string("x{Enter}y") + c.ending);
    EXPECT_EQ(e.read(), c.key);
    EXPECT_EQ(console().last_key(), c.key);
    EXPECT_EQ(first, "xld");
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(shown(4, 5, 3), c.second);
  }
}

// The value to restore is taken on each entry into a field, not when it is queued: A goes from
// "aaa" to "xaa", is entered again, becomes "yaa", and Esc returns it to "xaa".
TEST_F(EntryTest, EscAfterComingBackRestoresTheValueOnReentry) {
  std::string a = "aaa", b = "bbb";
  Entry e(console(), settings);
  e.field(3, 5, "A", a).field(4, 5, "B", b);
  keys("x{Enter}{Up}y{Esc}");
  EXPECT_EQ(e.read(), 27);
  EXPECT_EQ(a, "xaa");  // the value it had when it was entered the second time
  EXPECT_EQ(b, "bbb");
}

TEST_F(EntryTest, UpInTheFirstFieldStaysWithoutTestingTheCondition) {
  std::string a = "   ";
  int tested = 0;
  Entry e(console(), settings);
  e.field(3, 5, "A", a, {}, [&] {
    ++tested;
    return true;
  });
  // Only {Enter} really leaves the field and calls the condition. If the two {Up} keys called it
  // too, the count would be 3.
  keys("{Up}{Up}z{Enter}");
  e.read();
  EXPECT_EQ(a, "z  ");
  EXPECT_EQ(tested, 1);
}

TEST_F(EntryTest, ConditionsHoldTheCursorUntilTheyAreMet) {
  struct Case {
    const char* name;
    size_t width;
    const char* keys;
    const char* stored;
    size_t beeps;
  };
  // (mcompute$'12345 '), (newest<>' '), (mcost!='')
  const Case cases[] = {
      {"MCOMPUTE", 1, "73", "3", 1},              // 7 filled the field and was refused
      {"MCOMPUTE", 1, "{Enter}", " ", 0},         // blank is allowed
      {"MCOMPUTE", 1, "x{CtrlY}{Enter}", " ", 1},
      {"NEWEST", 8, "{Enter}{PgDn}{CtrlW}00123{Enter}", "00123   ", 3},
      {"MCOST", 4, "{Enter}0100", "0100", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.keys);
    hc.sound.tones.clear();
    std::string var(c.width, ' ');
    // The lambdas hold a reference to var and so judge the value just typed, which the editor must
    // store before it calls them.
    Condition valid;
    if (std::string_view(c.name) == "MCOMPUTE")
      valid = [&] { return std::string_view("12345 ").find(var) != std::string_view::npos; };
    else
      valid = [&] { return !is_blank(var); };
    Entry e(console(), settings);
    e.field(17, 19, c.name, var, "@!", valid);
    keys(c.keys);
    e.read();
    EXPECT_EQ(var, c.stored);
    EXPECT_EQ(beeps(), c.beeps);
    EXPECT_EQ(hc.keys.pending(), 0u);
  }
}

// 250 is already in qty when the condition refuses it. The next digit then starts a new number, so
// the second value seen is 25. Esc must get out even though the blank code would fail its
// condition.
TEST_F(EntryTest, ConditionSeesTheTypedValueAndEscSkipsIt) {
  double qty = 0;
  std::vector<double> seen;
  Entry e(console(), settings);
  e.field(12, 53, "MQTY", qty, "99999.99", [&] {
    seen.push_back(qty);
    return qty < 100;
  });
  keys("250{Enter}25{Enter}");
  e.read();
  EXPECT_EQ(seen, (std::vector<double>{250, 25}));
  EXPECT_EQ(qty, 25);

  std::string code = "    ";
  int tested = 0;
  Entry again(console(), settings);
  again.field(8, 13, "MCOST", code, "@!", [&] {
    ++tested;
    return !is_blank(code);
  });
  keys("{Esc}");
  EXPECT_EQ(again.read(), 27);
  EXPECT_EQ(tested, 0);
}

TEST_F(EntryTest, FailingConditionAlsoHoldsUpAndPgDn) {
  std::string a = "   ", b = "   ";
  Entry e(console(), settings);
  e.field(3, 5, "A", a).field(4, 5, "B", b, {}, [&] { return !is_blank(b); });
  // {Up} and {PgDn} are refused while B is blank, one tone each. Once q is typed, {Up} reaches A
  // and {CtrlW} ends the read from there.
  keys("{Enter}{Up}{PgDn}q{Up}{CtrlW}");
  EXPECT_EQ(e.read(), 23);
  EXPECT_EQ(b, "q  ");
  EXPECT_EQ(beeps(), 2u);
}

TEST_F(EntryTest, HotKeyAssignsTheFieldBeingEdited) {
  std::string phase = "01", code = "    ";
  std::string seen_name;
  console().set_hotkey(key::kF9, [&] {
    // A fatal assertion returns only from this lambda, not from the test, but that is enough to
    // keep the next two lines from using a null pointer.
    ASSERT_NE(console().active_field(), nullptr);
    seen_name = console().active_field()->var_name();
    // Assigning fills all four places but does not count as typing past the end: the cursor stays,
    // and the {Enter} after it ends the read with 13.
    console().active_field()->assign("0100");
  });
  Entry e(console(), settings);
  e.field(4, 22, "MPHASE", phase, "@!").field(8, 13, "MCOST", code, "@!", [&] { return !is_blank(code); });
  keys("{Enter}{F9}{Enter}");
  EXPECT_EQ(e.read(), 13);
  EXPECT_EQ(seen_name, "MCOST");
  EXPECT_EQ(code, "0100");
  EXPECT_EQ(shown(8, 13, 4), "0100");
  EXPECT_EQ(console().active_field(), nullptr);
}

TEST_F(EntryTest, HotKeyThatAssignsNothingKeepsTheTypedText) {
  std::string code = "    ";
  std::string seen_by_procedure;
  console().set_hotkey(key::kF9, [&] { seen_by_procedure = code; });
  Entry e(console(), settings);
  e.field(8, 13, "MCOST", code, "@!");
  keys("ab{F9}c{Enter}");
  e.read();
  EXPECT_EQ(seen_by_procedure, "AB  ");  // stored before the procedure ran
  EXPECT_EQ(code, "ABC ");             // editing went on at the same place
}

TEST_F(EntryTest, HotKeyProcedureDrawingOverTheFieldIsRepaired) {
  std::string code = "    ";
  console().set_hotkey(key::kF9, [&] {
    screen().write(8, 10, "##########");  // a pick list box, restored badly
    console().active_field()->assign("0200");
  });
  // Taken by a second hot key while the read is still running, because {Esc} repaints the field
  // with its old value. Only the four columns from 13 are redrawn, so three # remain on either
  // side.
  std::string seen_after;
  console().set_hotkey(key::kF2, [&] { seen_after = shown(8, 10, 10); });
  Entry e(console(), settings);
  e.field(8, 13, "MCOST", code, "@!");
  keys("{F9}{F2}{Esc}");
  EXPECT_EQ(e.read(), 27);
  EXPECT_EQ(seen_after, "###0200###");  // the field shows the new value again
  EXPECT_EQ(code, "    ");  // Esc gives back the value from when the field was entered
  EXPECT_EQ(shown(8, 13, 4), "    ");
}

TEST_F(EntryTest, HotKeyDoesNotFireInsideItsOwnProcedure) {
  std::string outer = "    ", inner = "   ";
  int calls = 0;
  // The second {F9} arrives during the inner read and is dropped instead of starting another call.
  // z and the first {Enter} finish the inner field, the last {Enter} the outer one.
  console().set_hotkey(key::kF9, [&] {
    ++calls;
    read_field(console(), settings, 10, 10, inner);
  });
  keys("{F9}{F9}z{Enter}{Enter}");
  read_field(console(), settings, 8, 13, outer);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(inner, "z  ");
}

// assign() takes text for any type of field and converts it, so one procedure serves both by
// asking for the name of the active field.
TEST_F(EntryTest, HotKeyAssignsNumbersAndDates) {
  double cost = 0;
  Date when;
  console().set_hotkey(key::kF9, [&] {
    const std::string name = console().active_field()->var_name();
    console().active_field()->assign(name == "MUNITCOST" ? "12.5" : "07/04/26");
  });
  Entry e(console(), settings);
  e.field(13, 64, "MUNITCOST", cost, "999999.99").field(3, 59, "WHEN", when);
  keys("{F9}{Enter}{F9}{Enter}");
  e.read();
  EXPECT_EQ(cost, 12.5);
  EXPECT_EQ(when, (Date{2026, 7, 4}));
  EXPECT_EQ(shown(13, 64, 9), "    12.50");
}

// --- the screen ---

TEST_F(EntryTest, ActiveFieldInEnhancedColourOthersStandardCursorOnTheNextPosition) {
  testing::TestConsole sc{{.keep_presented_frames = true}};
  sc.console.screen().set_color(cw::ui::color_setting("W+/B,N/W"));
  // Switched off beforehand so the test can tell that the read turns the cursor on and afterwards
  // puts back the setting it found.
  sc.console.screen().set_cursor_visible(false);
  std::string a = "ab ", b = "cd ";
  Entry e(sc.console, settings);
  e.field(3, 5, "A", a).field(4, 5, "B", b);
  EXPECT_EQ(sc.console.screen().at(3, 5).attr, kStandard);  // shown when queued
  sc.keys.script("x{Enter}{CtrlW}");
  e.read();
  // One frame is presented before each of the three keys, so frame 0 precedes x, frame 1 {Enter}
  // and frame 2 {CtrlW}.
  ASSERT_EQ(sc.display.shown.size(), 3u);
  const Screen& before_x = sc.display.shown[0];
  EXPECT_EQ(before_x.at(3, 5).attr, kEnhanced);
  EXPECT_EQ(before_x.at(3, 7).attr, kEnhanced);
  EXPECT_EQ(before_x.at(4, 5).attr, kStandard);
  EXPECT_EQ(before_x.at(3, 8).attr, sc.console.screen().at(3, 8).attr);  // nothing past the field
  EXPECT_EQ(before_x.cursor_row(), 3);
  EXPECT_EQ(before_x.cursor_col(), 5);
  EXPECT_TRUE(before_x.cursor_visible_setting());
  const Screen& before_enter = sc.display.shown[1];
  EXPECT_EQ(before_enter.cursor_col(), 6);
  EXPECT_EQ(before_enter.text(3, 5, 3), "xb ");
  const Screen& in_b = sc.display.shown[2];
  EXPECT_EQ(in_b.at(3, 5).attr, kStandard);
  EXPECT_EQ(in_b.at(4, 5).attr, kEnhanced);
  EXPECT_EQ(in_b.cursor_row(), 4);
  // Afterwards every field is in the standard colour and the cursor switch is back.
  EXPECT_EQ(sc.console.screen().at(4, 5).attr, kStandard);
  EXPECT_FALSE(sc.console.screen().cursor_visible_setting());
}

// The switch is read when a field is queued, not when the read runs. The brackets lie outside the
// field, at columns 41 and 74 around its 32 places, and stay on screen after the read.
TEST_F(EntryTest, DelimitersStandAroundFieldsQueuedWhileOn) {
  std::string name(32, ' '), other = "ab";
  settings.delimiters = true;
  Entry e(console(), settings);
  e.field(10, 42, "X_COMP", name);
  settings.delimiters = false;
  e.field(12, 42, "OTHER", other);
  EXPECT_EQ(shown(10, 41, 34), "[" + std::string(32, ' ') + "]");
  EXPECT_EQ(screen().at(10, 41).attr, kStandard);
  EXPECT_EQ(shown(12, 41, 4), " ab ");
  keys("{Esc}");
  e.read();
  EXPECT_EQ(shown(10, 41, 1), "[");
}

TEST_F(EntryTest, NumbersAndDatesShownThroughTheirPicturesWhenQueued) {
  double cost = 1234.5, qty = 3;
  Date loss{2026, 3, 9};
  Entry e(console(), settings);
  e.field(13, 64, "MUNITCOST", cost, "999999.99").field(12, 53, "MQTY", qty, "99999.99").field(11, 42, "LOSS", loss);
  EXPECT_EQ(shown(13, 64, 9), "  1234.50");
  EXPECT_EQ(shown(12, 53, 8), "    3.00");
  EXPECT_EQ(shown(11, 42, 8), "03/09/26");
  e.clear();
  EXPECT_EQ(e.size(), 0u);
  // No keys are scripted, so an empty Entry has to return 0 without asking for one.
  EXPECT_EQ(e.read(), 0);  // nothing queued: returns at once
}

}  // namespace
}  // namespace cw::ui
