// The screen checks of the test-support library: a check that cannot fail
// would let every layout test pass.
#include "tests/support/screen_text.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/test_console.h"
#include "ui/console.h"
#include "ui/keys.h"

namespace cw::testing {
namespace {

// Covers the match, the failure message and the bottom edge of the screen. Rows in the message are
// numbered as on the screen, so the second expected row is row 3.
TEST(ScreenText, RegionsCompareAsReadableTextAndReportEachDifferingRow) {
  ui::Screen s;
  s.draw_frame(2, 10, 4, 15, cp437({201, 205, 187, 186, 188, 205, 200, 186}));
  s.write(3, 11, "ab", 0x1E);
  EXPECT_EQ(row_text(s, 2, 10, 6), "╔════╗");
  EXPECT_EQ(readable(cp437({0xB1, 0x00, 'x', 0x01})), "▒ x☺");
  EXPECT_TRUE(shows_rows(s, 2, 10, {"╔════╗", "║ab  ║", "╚════╝"}));

  // Each of the last two rows is one cell short. The shown text is cut to the width expected, five
  // cells, and the matching row 2 must not be reported.
  const auto wrong = shows_rows(s, 2, 10, {"╔════╗", "║ab ║", "╚═══╝"});
  ASSERT_FALSE(wrong);
  const std::string message = wrong.message();
  EXPECT_NE(message.find("2 of 3 rows differ"), std::string::npos) << message;
  EXPECT_NE(message.find("row 3 from column 10"), std::string::npos) << message;
  EXPECT_NE(message.find("shown    |║ab  |"), std::string::npos) << message;
  EXPECT_EQ(message.find("row 2 "), std::string::npos) << message;
  // Row 24 is the last, so "below" has no row to be compared with and the check has to fail.
  EXPECT_FALSE(shows_rows(s, 24, 0, {"", "below"}));
}

TEST(ScreenText, SnapshotsArePickedByWhatTheyShow) {
  TestConsole t;
  t.keys.add({'a', 'b', 'c'});
  // Each wait keeps one copy. "second" occurs in the second and third, which separates the first
  // match from the last.
  for (const char* text : {"first", "second", "second again"}) {
    t.console.screen().write(20, 0, text);
    t.console.wait_key();
  }
  EXPECT_EQ(row_text(find_seen(t.keys, row_contains(20, "second")), 20, 0, 12), "second      ");
  EXPECT_EQ(row_text(find_last_seen(t.keys, row_contains(20, "second")), 20, 0, 12), "second again");
  // The failed search is itself a test failure; the macro expects it and looks for its text.
  EXPECT_NONFATAL_FAILURE(find_seen(t.keys, screen_contains("never shown")), "no snapshot");
}

TEST(ScriptedKeys, ScriptsPausesAndTheHookBeforeEachKey) {
  ScriptedKeys keys;
  keys.script("a{Left}{Pause}{Enter}");
  std::vector<size_t> hooked;
  keys.before_key = [&](size_t k) { hooked.push_back(k); };
  EXPECT_EQ(keys.next_key(false), 'a');
  EXPECT_EQ(keys.next_key(false), ui::key::kLeft);
  EXPECT_EQ(keys.next_key(false), 0);  // the pause: nothing pending
  // Waiting ends the pause and returns the key after it.
  EXPECT_EQ(keys.next_key(true), ui::key::kEnter);
  // The hook gets the position of the key among those delivered; the pause is not counted.
  EXPECT_EQ(hooked, (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(keys.next_key(false), 0);
  EXPECT_THROW(keys.next_key(true), KeysExhausted);

  keys.pause();
  // A hundred polls in one pause are allowed, and the next one throws.
  for (int i = 0; i < 100; ++i) keys.next_key(false);
  EXPECT_THROW(keys.next_key(false), std::runtime_error);  // polled through a pause without waiting
  EXPECT_THROW(parse_keys("{Nope}"), std::invalid_argument);
  EXPECT_THROW(parse_keys("{Enter"), std::invalid_argument);
}

}  // namespace
}  // namespace cw::testing
