// Copying a phase range of lines between estimates: from the line browser
// (key P, into the browsed estimate) and from the menu (source and target
// picked), with the copies read back from the target's table.
#include <gtest/gtest.h>

#include <algorithm>

#include "estimate/append.h"
#include "estimate/line_browser.h"
#include "estimate_fixture.h"
#include "tests/support/screen_text.h"

namespace cw::estimate {
namespace {

namespace key = ui::key;
using cw::testing::frame;
using cw::testing::shows_frame;
using testing::line;
using testing::trimmed;

struct AppendTest : testing::EstimateWorld {
  AppendTest() {
    add_estimate("00123", "KITCHEN FLOOD");
    add_estimate("00200", "GARAGE");
    add_estimate("00300", "ROOF");
    // Stored order differs from index order.
    LineValues ten = line("10", "0500", 3, 2, 25);
    ten.phase_desc = "BATH";
    ten.notes = "KEEP ME";
    ten.length = 8.5;
    ten.width = 6;
    ten.height = 8;
    ten.compute = "3";
    add_lines("00200", {line("2A", "0100", 1, 1), ten, line("1", "0200", 1, 1), line("3", "0100", 1, 1),
                        line("2", "0300", 1, 1), line("0", "0100", 1, 1)});
    add_lines("00123", {line("5", "0900", 1, 1)});
    set_estimate("00123", "KITCHEN FLOOD");
  }
  void browse() { run_line_browser(env, params, current, carry, key::kF9); }

  std::vector<std::string> phases(const std::string& number) {
    std::vector<std::string> out;
    for (const LineValues& l : lines_of(number)) out.push_back(l.phase);
    return out;
  }
  // Key P in the browser: the source `downs` entries below the first, then
  // the range.
  void press_p(int downs, const std::string& from, const std::string& thru, int letter = 'p') {
    keys({letter});
    for (int i = 0; i < downs; ++i) keys({key::kDown});
    keys({key::kEnter});
    // A field filled to its end is left by itself.
    type(from.size() < 2 ? from + "\r" : from);
    type(thru.size() < 2 ? thru + "\r" : thru);
  }
};

TEST_F(AppendTest, FromTheBrowserByPhaseRange) {
  struct Case {
    const char *from, *thru;
    std::vector<std::string> expected;  // the browsed estimate afterwards
  };
  const Case cases[] = {
      // One character and a blank: 10 lies in 1..2, 2A does not.
      {"1", "2", {"1 ", "10", "2 ", "5 "}},
      {"2A", "2A", {"2A", "5 "}},
      {"3", "1", {"5 "}},  // From after Thru
      {"1", "", {"5 "}},   // a blank Thru: nothing, no question
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + ".." + c.thru);
    ASSERT_OK(data::create_estimate_files(areas, "00123"));
    add_lines("00123", {line("5", "0900", 1, 1)});
    press_p(1, c.from, c.thru);
    keys({key::kEsc});
    browse();
    EXPECT_EQ(phases("00123"), c.expected);
  }
  // Every field of a copied line came along; the source is unchanged.
  ASSERT_OK(data::create_estimate_files(areas, "00123"));
  press_p(1, "10", "10");
  keys({key::kEsc});
  browse();
  const auto copied = lines_of("00123");
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(trimmed(copied[0].phase_desc), "BATH");
  EXPECT_EQ(copied[0].costcode, "0500");
  EXPECT_EQ(trimmed(copied[0].notes), "KEEP ME");
  EXPECT_EQ(copied[0].length, 8.5);
  EXPECT_EQ(copied[0].width, 6);
  EXPECT_EQ(copied[0].height, 8);
  EXPECT_EQ(copied[0].compute, "3");
  EXPECT_EQ(copied[0].qty, 3);
  EXPECT_EQ(copied[0].unitcost, 2);
  EXPECT_EQ(copied[0].deprec, 25);
  EXPECT_EQ(lines_of("00200").size(), 6u);
}

// The copies are appended in the order the source stores its lines, not in
// its index order, and each value goes into the field of its name even where
// the source keeps its fields in another order.
TEST_F(AppendTest, CopiesInTheSourcesStoredOrderByFieldName) {
  add_estimate("00400", "FIELDS REVERSED");
  std::vector<data::FieldDef> reversed = data::estimate_layout().fields();
  std::reverse(reversed.begin(), reversed.end());
  data::TableLayout layout;
  ASSERT_OK(data::TableLayout::make(reversed, &layout));
  ASSERT_OK(areas.select(4));
  ASSERT_OK(areas.create_table("00400", layout));
  ASSERT_OK(areas.index_on(data::kEstimateKey, "00400"));
  ASSERT_OK(areas.close());
  LineValues two = line("2", "0300", 4, 1.5, 20);
  two.phase_desc = "HALL";
  two.notes = "SECOND";
  two.length = 3;
  two.compute = "1";
  add_lines("00400", {two, line("1", "0200", 1, 1)});

  press_p(3, "0", "9");  // 00400, the fourth in the register
  keys({key::kEsc});
  browse();

  data::WorkAreas other(location, clock);
  ASSERT_OK(other.use("00123"));  // record order
  std::vector<LineValues> stored;
  ASSERT_OK(other.current()->for_each([&](data::Table& t) {
    stored.push_back(read_line(t.record()));
    return data::Status::Ok();
  }));
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].phase, "5 ");
  EXPECT_EQ(stored[1].phase, "2 ");
  EXPECT_EQ(stored[2].phase, "1 ");
  EXPECT_EQ(trimmed(stored[1].phase_desc), "HALL");
  EXPECT_EQ(stored[1].costcode, "0300");
  EXPECT_EQ(trimmed(stored[1].notes), "SECOND");
  EXPECT_EQ(stored[1].length, 3);
  EXPECT_EQ(stored[1].compute, "1");
  EXPECT_EQ(stored[1].qty, 4);
  EXPECT_EQ(stored[1].unitcost, 1.5);
  EXPECT_EQ(stored[1].deprec, 20);
  EXPECT_EQ(phases("00123"), (std::vector<std::string>{"1 ", "2 ", "5 "}));  // the index follows
}

TEST_F(AppendTest, TwiceGivesTwoCopiesAndTheBrowsedEstimateAsItsOwnSourceCopiesOnce) {
  press_p(1, "1", "1");
  press_p(1, "1", "1", 'P');
  keys({key::kEsc});
  browse();
  EXPECT_EQ(phases("00123"), (std::vector<std::string>{"1 ", "1 ", "5 "}));

  press_p(0, "0", "9");  // 00123 itself: each of its three lines once more
  keys({key::kEsc});
  browse();
  EXPECT_EQ(phases("00123"), (std::vector<std::string>{"1 ", "1 ", "1 ", "1 ", "5 ", "5 "}));
}

TEST_F(AppendTest, EscInThePickerOrTheRangeCopiesNothingAndTheScreenComesBack) {
  keys({'p'});
  const size_t in_picker = next_key();
  keys({key::kEsc});
  const size_t back = next_key();
  keys({'p', key::kEnter, '1', key::kEsc, key::kEsc});
  browse();
  EXPECT_EQ(seen(in_picker).text(0, 33, 14), " Append files ");
  EXPECT_EQ(seen(in_picker).text(5, 3, 16), "Append from file");
  EXPECT_TRUE(shows_frame(seen(back), frame(seen(0))));
  EXPECT_EQ(phases("00123"), (std::vector<std::string>{"5 "}));
}

TEST_F(AppendTest, FromTheMenuBothEstimatesArePickedAndEverythingIsClosedAfterwards) {
  params.module = data::Module::kAppendFile;
  tc.console.screen().write(0, 0, "menu bar");
  keys({key::kDown, key::kEnter});  // from 00200
  const size_t at_target = next_key();
  keys({key::kDown, key::kDown, key::kEnter});  // to 00300
  const size_t at_range = next_key();
  type("1\r2\r");
  append_from_estimate(env, params);
  EXPECT_EQ(seen(at_target).text(6, 7, 5), "00200");
  EXPECT_EQ(seen(at_target).text(10, 4, 14), "Append to file");
  EXPECT_EQ(seen(at_range).text(11, 7, 5), "00300");
  EXPECT_EQ(seen(at_range).text(24, 25, 29), " Enter phase range to append ");
  EXPECT_EQ(phases("00300"), (std::vector<std::string>{"1 ", "10", "2 "}));
  EXPECT_EQ(phases("00123"), (std::vector<std::string>{"5 "}));
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(areas.area(n), nullptr) << n;
  EXPECT_EQ(screen().text(0, 0, 8), "menu bar");
  EXPECT_EQ(areas.selected(), 1);
}

}  // namespace
}  // namespace cw::estimate
