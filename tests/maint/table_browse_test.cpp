// The table browser over a real indexed table of the data engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/clock.h"
#include "data/data_location.h"
#include "tests/support/memory_file_system.h"
#include "data/work_areas.h"
#include "maint/table_cursor.h"
#include "tests/support/test_console.h"
#include "ui/browse.h"

namespace cw::maint {
namespace {

namespace key = ui::key;

// Heading on row 3, separator on row 4, records on rows 5-9 (five rows).
constexpr ui::BrowseArea kArea{3, 11, 9, 40};
constexpr int kFirst = 5;

struct TableBrowseTest : ::testing::Test {
  data::MemoryFileSystem fs;
  data::DataLocation location{fs, "/data"};
  FixedClock clock;
  data::WorkAreas areas{location, clock};
  cw::testing::TestConsole tc;
  std::vector<std::pair<ui::BrowseMode, int>> calls;

  TableBrowseTest() {
    fs.make_directory("/data");
    data::TableLayout layout;
    EXPECT_TRUE(data::TableLayout::make({{"CODE", 'C', 4, 0}, {"NAME", 'C', 10, 0}}, &layout).ok());
    EXPECT_TRUE(areas.create_table("CODES", layout).ok());
    EXPECT_TRUE(areas.index_on("CODE", "CODES").ok());
    tc.console.screen().set_color(cw::ui::color_setting("W+/B,N/W"));
  }
  data::Table& table() { return *areas.current(); }

  void add(int n) {  // codes 0010, 0020, ... appended in reverse order
    for (int i = n; i >= 1; --i) {
      char code[16];
      std::snprintf(code, sizeof code, "%04d", i * 10);
      ASSERT_TRUE(table().append_blank().ok());
      ASSERT_TRUE(table().replace("CODE", code).ok());
      ASSERT_TRUE(table().replace("NAME", "N" + std::to_string(i)).ok());
    }
    ASSERT_TRUE(table().go_top().ok());
  }

  // Runs the browse; Esc leaves; `on_key` may act on other keys.
  void run(std::initializer_list<int> keys,
           std::function<ui::BrowseResult(ui::BrowseMode)> on_key = {}) {
    tc.keys.add(keys);
    tc.keys.add({key::kEsc});
    TableCursor cursor(table(), [](const data::Table& t) { return t.text("CODE") + " " + t.text("NAME"); },
                       "TEST");
    ui::browse(tc.console, cursor, kArea, "CODE NAME", '\xC4', [&](ui::BrowseMode mode, int) {
      calls.push_back({mode, tc.console.last_key()});
      if (mode == ui::BrowseMode::kKey && tc.console.last_key() == key::kEsc) return ui::BrowseResult::kLeave;
      if (on_key) return on_key(mode);
      return ui::BrowseResult::kContinue;
    });
  }
  // The code on the highlighted row of snapshot k (the screen after key k-1).
  std::string highlighted(size_t k) {
    const ui::Screen& s = tc.keys.seen.at(k);
    for (int r = kFirst; r <= kArea.bottom; ++r)
      if (s.at(r, kArea.left).attr == 0x70) return s.text(r, kArea.left, 4);
    return "none";
  }
  bool called_with(ui::BrowseMode mode) {
    for (auto& c : calls)
      if (c.first == mode) return true;
    return false;
  }
};

TEST_F(TableBrowseTest, NavigationKeysWalkTheIndexOrder) {
  add(12);
  run({key::kDown, key::kDown, key::kPgDn, key::kCtrlPgDn, key::kDown, key::kUp, key::kCtrlPgUp, key::kUp,
       key::kEnd, key::kHome});
  const ui::Screen& first = tc.keys.seen.at(0);
  EXPECT_EQ(first.text(3, 11, 9), "CODE NAME");
  EXPECT_EQ(first.text(kFirst, 11, 8), "0010 N1 ");
  EXPECT_EQ(first.text(kFirst + 4, 11, 8), "0050 N5 ");
  EXPECT_EQ(highlighted(0), "0010");
  EXPECT_EQ(highlighted(1), "0020");
  EXPECT_EQ(highlighted(2), "0030");
  EXPECT_EQ(highlighted(3), "0080");  // a window further
  EXPECT_EQ(highlighted(4), "0120");  // the last record
  EXPECT_EQ(highlighted(5), "0120");  // Down at the bottom stays
  EXPECT_TRUE(called_with(ui::BrowseMode::kBottom));
  EXPECT_EQ(highlighted(6), "0110");
  EXPECT_EQ(highlighted(7), "0010");
  EXPECT_EQ(highlighted(8), "0010");  // Up at the top stays
  EXPECT_TRUE(called_with(ui::BrowseMode::kTop));
  EXPECT_EQ(highlighted(9), "0050");  // End: last row of the window
  EXPECT_EQ(highlighted(10), "0010");
  EXPECT_EQ(table().text("CODE"), "0010");  // the table stays on the highlighted record
}

TEST_F(TableBrowseTest, EmptyTableReportsModeThree) {
  run({key::kDown, 'x'});
  EXPECT_TRUE(called_with(ui::BrowseMode::kEmpty));
  EXPECT_EQ(calls.back().first, ui::BrowseMode::kKey);  // Esc still reaches the action
  EXPECT_EQ(tc.keys.seen.at(0).text(kFirst, 11, 10), std::string(10, ' '));
}

TEST_F(TableBrowseTest, ReReadKeepsTheChangedRecordOnTheHighlightedRow) {
  add(8);
  // 'm' renames the highlighted record so that it sorts after 0050; result 2.
  run({key::kDown, 'm'}, [&](ui::BrowseMode mode) {
    if (mode == ui::BrowseMode::kKey && tc.console.last_key() == 'm') {
      EXPECT_TRUE(table().replace("CODE", "0055").ok());
      return ui::BrowseResult::kReread;
    }
    return ui::BrowseResult::kContinue;
  });
  const ui::Screen& after = tc.keys.seen.at(2);
  EXPECT_EQ(highlighted(2), "0055");
  EXPECT_EQ(after.at(kFirst + 1, 11).attr, 0x70);  // still the second row
  EXPECT_EQ(after.text(kFirst, 11, 4), "0050");    // the record before it in key order
  EXPECT_EQ(after.text(kFirst + 4, 11, 4), "0080");
}

TEST_F(TableBrowseTest, EnterAsLeftThenDownMovesOneRecordAndNotPastTheLast) {
  add(3);
  run({key::kEnter, key::kEnter, key::kEnter}, [&](ui::BrowseMode mode) {
    if (mode == ui::BrowseMode::kKey && tc.console.last_key() == key::kEnter)
      tc.console.push_keys({key::kLeft, key::kDown});
    return ui::BrowseResult::kContinue;
  });
  EXPECT_EQ(highlighted(1), "0020");
  EXPECT_EQ(highlighted(2), "0030");
  EXPECT_EQ(highlighted(3), "0030");
}

TEST_F(TableBrowseTest, ACurrentRecordPastTheEndCountsAsTheLast) {
  add(6);
  run({'s'}, [&](ui::BrowseMode mode) {
    if (mode == ui::BrowseMode::kKey && tc.console.last_key() == 's') {
      bool found = true;
      EXPECT_TRUE(table().seek("7", &found).ok());  // no such key: past the end
      EXPECT_FALSE(found);
      return ui::BrowseResult::kReread;
    }
    return ui::BrowseResult::kContinue;
  });
  EXPECT_EQ(highlighted(1), "0060");
}

}  // namespace
}  // namespace cw::maint
