/*
 * Feeds scripted keys to the estimate and cost code pickers over tables in an in-memory file
 * system, then checks the screens and results they leave. The fixture creates the master tables,
 * and each test adds its own rows where it needs them. Keys have to be queued before the picker
 * call, because the picker consumes them while it runs. A snapshot of the screen is kept for each
 * step, with index 0 being the screen before the first key takes effect, so layout and highlight
 * are checked after the call has returned.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "data/data_location.h"
#include "schema/layouts.h"
#include "tests/support/memory_file_system.h"
#include "data/work_areas.h"
#include "maint/picker.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_console.h"
#include "ui/entry.h"

namespace cw::maint {
namespace {

using PickerConsole = cw::testing::TestConsole;

// Members are initialised in declaration order, and later ones are built from earlier ones:
// location from fs, areas from location and clock, console from tc. Keep that order when adding
// members.
struct PickerTest : ::testing::Test {
  data::MemoryFileSystem fs;
  data::DataLocation location{fs, "/data"};
  FixedClock clock;
  data::WorkAreas areas{location, clock};
  PickerConsole tc;
  ui::Console& console = tc.console;
  ui::ColorScheme colors = ui::ColorScheme::for_display(true);
  // A result still reading "old" after a call shows that the picker did not assign it.
  std::string estnumb = "old", edescript = "old";

  PickerTest() {
    fs.make_directory("/data");
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return from the function and cannot
    // be used in a constructor.
    EXPECT_TRUE(data::ensure_master_tables(areas).ok());
  }

  // Appends rows in the order given, with the index open so that the list can come out in key
  // order. Closing area 4 and selecting area 1 gives the picker a closed register to start from. A
  // failed ASSERT here leaves only this helper; the test itself carries on.
  void add_estimates(const std::vector<std::pair<std::string, std::string>>& rows) {
    ASSERT_TRUE(areas.select(4).ok());
    ASSERT_TRUE(areas.use("ES_IDENT", "ES_ESTX").ok());
    for (const auto& [no, desc] : rows) {
      ASSERT_TRUE(areas.current()->append_blank().ok());
      ASSERT_TRUE(areas.current()->replace("EST_NO", no).ok());
      ASSERT_TRUE(areas.current()->replace("DESCRIPT", desc).ok());
    }
    ASSERT_TRUE(areas.close().ok());
    ASSERT_TRUE(areas.select(1).ok());
  }

  void keys(std::initializer_list<int> ks) { tc.keys.add(ks); }
  const ui::Screen& seen(size_t i) { return tc.keys.seen.at(i); }
  // The highlighted row of a snapshot: the row inside the box in the
  // enhanced colour (black on white).
  int highlighted_row(const ui::Screen& s) {
    // Gives a screen row, not an entry number: the first entry is row 5. The result is -1 when no
    // row is highlighted.
    for (int r = 5; r <= 21; ++r)
      if (s.at(r, 11).attr == 0x70) return r;
    return -1;
  }
};

TEST_F(PickerTest, EstimateListLayoutAndEnterChoosesTheHighlightedEntry) {
  // Deliberately unsorted: 00123 is appended second but listed first, so one Down lands on 00200.
  add_estimates({{"00200", "GARAGE FIRE"}, {"00123", "KITCHEN FLOOD"}, {"00300", "ROOF"}});
  console.screen().write(24, 0, "row 24 before");
  console.screen().set_color(cw::ui::color_setting("GR/B,W/N"));
  keys({ui::key::kDown, ui::key::kEnter});
  pick_estimate(console, areas, colors, &estnumb, &edescript);
  EXPECT_EQ(console.screen().colors(), cw::ui::color_setting("GR/B,W/N").over({}));
  // The number comes back at its full width of eight, here five digits and three blanks.
  EXPECT_EQ(estnumb, "00200   ");
  EXPECT_EQ(edescript.substr(0, 11), "GARAGE FIRE");
  EXPECT_EQ(console.last_key(), ui::key::kEnter);

  const ui::Screen& s = seen(0);
  EXPECT_EQ(s.text(3, 11, 18), "EST NO DESCRIPTION");
  EXPECT_EQ(s.text(4, 11, 59), std::string(59, static_cast<char>(196)));
  // The number takes eight columns and one blank follows, so descriptions start at column 20.
  EXPECT_EQ(s.text(5, 11, 25), "00123    KITCHEN FLOOD   ");
  EXPECT_EQ(s.text(6, 11, 20), "00200    GARAGE FIRE");
  EXPECT_EQ(highlighted_row(s), 5);
  EXPECT_EQ(s.text(24, 15, 49), " Move highlight bar to selection and press Enter ");
  EXPECT_EQ(s.at(2, 10).ch, 214);  // box type 4
  EXPECT_EQ(s.at(23, 12).attr, 8);  // shadow
  EXPECT_EQ(highlighted_row(seen(1)), 6);

  // Everything under the picker is back, and the register is closed again.
  EXPECT_EQ(console.screen().text(24, 0, 13), "row 24 before");
  EXPECT_EQ(console.screen().at(2, 10).ch, ' ');
  EXPECT_EQ(areas.selected(), 1);
  for (int a = 1; a <= 6; ++a) EXPECT_EQ(areas.area(a), nullptr) << a;
}

// Leaving with Esc does not preserve the old number, so a caller has to look at last_key() to tell
// a cancel from a choice.
TEST_F(PickerTest, EscStillSetsTheNumberFromTheHighlightedEntry) {
  add_estimates({{"A1", "ONE"}, {"B2", "TWO"}});
  keys({ui::key::kDown, ui::key::kEsc});
  pick_estimate(console, areas, colors, &estnumb, &edescript);
  EXPECT_EQ(estnumb, "B2      ");
  EXPECT_EQ(console.last_key(), ui::key::kEsc);
}

TEST_F(PickerTest, EmptyRegisterShowsHeadingOnlyAndGivesABlankNumber) {
  // No rows were added, so Enter has no entry to take and the old values are replaced by blanks.
  keys({ui::key::kEnter});
  pick_estimate(console, areas, colors, &estnumb, &edescript);
  EXPECT_EQ(estnumb, std::string(8, ' '));
  EXPECT_TRUE(ui::is_blank(edescript));
  EXPECT_EQ(seen(0).text(3, 11, 18), "EST NO DESCRIPTION");
  EXPECT_EQ(seen(0).text(5, 11, 59), std::string(59, ' '));
}

TEST_F(PickerTest, IncrementalSearch) {
  add_estimates({{"AA1", "x"}, {"AB1", "x"}, {"AB2", "x"}, {"B1", "x"}, {"C1", "x"}});
  const std::string box_top(1, static_cast<char>(196));
  // Seven letters, six Backspaces, then z, Backspace and Enter. As g is not accepted, the six
  // Backspaces empty the text exactly: the fifth leaves A (snapshot 12), the sixth nothing
  // (snapshot 13).
  keys({'a', 'b', 'c', 'd', 'e', 'f', 'g', ui::key::kBackspace, ui::key::kBackspace, ui::key::kBackspace,
        ui::key::kBackspace, ui::key::kBackspace, ui::key::kBackspace, 'z', ui::key::kBackspace,
        ui::key::kEnter});
  pick_estimate(console, areas, colors, &estnumb, &edescript);
  const int mid = 10 + (70 - 10) / 2 - 4;  // 36
  // seen(k) is the screen after key k-1.
  auto search_shown = [&](size_t k) { return seen(k).text(2, mid, 10); };
  auto highlighted = [&](size_t k) { return seen(k).text(highlighted_row(seen(k)), 11, 3); };
  EXPECT_EQ(search_shown(1), "< A      >");
  EXPECT_EQ(highlighted(1), "AA1");
  // Lower-case keys are shown and matched as capitals, and the highlight goes to the first match,
  // AB1 rather than AB2.
  EXPECT_EQ(search_shown(2), "< AB     >");
  EXPECT_EQ(highlighted(2), "AB1");
  EXPECT_EQ(search_shown(6), "< ABCDEF >");
  EXPECT_EQ(search_shown(7), "< ABCDEF >");  // the seventh character is ignored
  EXPECT_EQ(highlighted(7), "C1 ");          // no match: the last entry
  EXPECT_EQ(search_shown(12), "< A      >");
  EXPECT_EQ(search_shown(13), std::string(10, static_cast<char>(205)));
  EXPECT_EQ(highlighted(13), "AA1");  // empty text: the first entry
  EXPECT_EQ(seen(13).at(2, mid - 1).ch, 196);
  EXPECT_EQ(search_shown(14), "< Z      >");
  EXPECT_EQ(search_shown(15), std::string(10, static_cast<char>(205)));  // the top edge keeps them
  EXPECT_EQ(estnumb, "AA1     ");
}

// The picker is given no variable to fill; the chosen code reaches mcost through the field that is
// being read when F9 is pressed.
TEST_F(PickerTest, HotKeyPickerAssignsTheCodeToTheFieldBeingEdited) {
  ASSERT_TRUE(areas.select(5).ok());
  ASSERT_TRUE(areas.use("ES_COSTH", "ES_COSTX").ok());
  for (const char* code : {"0100", "0200"}) {
    ASSERT_TRUE(areas.current()->append_blank().ok());
    ASSERT_TRUE(areas.current()->replace("COSTCODE", code).ok());
    ASSERT_TRUE(areas.current()->replace("DESCRIPT", "WORK").ok());
  }
  ASSERT_TRUE(areas.select(1).ok());
  ui::EntrySettings settings;
  settings.clock = &clock;
  std::string mcost = "    ";
  console.set_hotkey(ui::key::kF9, [&] { pick_cost_code(console, areas, colors); });
  // F9, Down, Enter picks 0200; then Esc in a second F9 changes nothing.
  keys({ui::key::kF9, ui::key::kDown, ui::key::kEnter, ui::key::kF9, ui::key::kEsc, ui::key::kEnter});
  ui::read_field(console, settings, 8, 13, mcost, "@!");
  EXPECT_EQ(mcost, "0200");
  // Looks the snapshot up by its heading on row 6 instead of by a fixed index.
  const ui::Screen& s = cw::testing::find_seen(tc.keys, cw::testing::row_contains(6, "COSTCODE   DESCRIPTION"));
  EXPECT_EQ(s.text(6, 15, 22), "COSTCODE   DESCRIPTION");
  EXPECT_EQ(s.text(8, 15, 13), "0100     WORK");
  EXPECT_EQ(areas.selected(), 1);
}

}  // namespace
}  // namespace cw::maint
