// The line browser's screen and actions over a real estimate table.
#include <gtest/gtest.h>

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

struct LineBrowserTest : testing::EstimateWorld {
  LineBrowserTest() {
    add_estimate("00123", "KITCHEN FLOOD");
    set_estimate("00123", "KITCHEN FLOOD");
  }
  void browse() { run_line_browser(env, params, current, carry, key::kF9); }
  int highlighted_row(const ui::Screen& s) {
    for (int r = 5; r <= 21; ++r)
      if (s.at(r, 1).attr == 0x70) return r;
    return -1;
  }
};

TEST_F(LineBrowserTest, ScreenOfTheBrowserAndEnter) {
  LineValues a = line("1", "0100", 2, 3.5, 10);
  a.descript = "DRYWALL HANG AND FINISH WALLS";
  a.unit = "SF ";
  add_lines("00123", {line("10", "0100", 1, 1), a, line("1", "    ", 1, 1)});
  tc.console.screen().set_cursor(7, 9);
  keys({key::kEnter, key::kEnter, key::kEnter, key::kEsc});
  browse();

  const ui::Screen& s = seen(0);
  EXPECT_EQ(s.text(2, 8, 37), " Estimate: 00123      KITCHEN FLOOD " + std::string(1, static_cast<char>(196)));
  EXPECT_EQ(s.at(2, 0).ch, 218);  // box type 2
  EXPECT_EQ(s.text(3, 1, 78), data::kLineHeading);
  EXPECT_EQ(s.text(4, 1, 78), std::string(78, static_cast<char>(196)));
  // Phase 1 before 10; within phase 1 the line without cost code first.
  EXPECT_EQ(s.text(5, 1, 8), "1       ");
  EXPECT_EQ(s.text(6, 1, 78),
            "1   0100 DRYWALL HANG AND F    2.00 SF      3.50      7.00      0.70      6.30");
  EXPECT_EQ(s.text(7, 1, 8), "10  0100");
  EXPECT_EQ(s.text(24, 10, 61), " Add  Edit  Delete  Replicate  aPpend  Totals  <Esc> to exit ");
  EXPECT_EQ(s.at(24, 42).attr, 0x74);  // the key letter red on white

  // Enter moves one line down; on the last line it stays.
  EXPECT_EQ(highlighted_row(seen(0)), 5);
  EXPECT_EQ(highlighted_row(seen(1)), 6);
  EXPECT_EQ(highlighted_row(seen(2)), 7);
  EXPECT_EQ(highlighted_row(seen(3)), 7);

  // All tables closed, the cursor back where it was.
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(areas.area(n), nullptr);
  EXPECT_EQ(screen().cursor_row(), 7);
  EXPECT_EQ(screen().cursor_col(), 9);
}

TEST_F(LineBrowserTest, Totals) {
  struct Case {
    const char* name;
    std::vector<LineValues> lines;
    const char *replacement, *depreciation, *acv;
  };
  const Case cases[] = {
      {"no lines", {}, "      0.00", "      0.00", "      0.00"},
      {"depreciation 0 and 100", {line("01", "0100", 3, 12.5, 0), line("01", "0200", 2, 7.25, 100)},
       "     52.00", "     14.50", "     37.50"},
      // 0.3333 each: the lines are rounded before they are summed.
      {"three lines of 0.33 at 1.01",
       {line("01", "0100", 0.33, 1.01), line("02", "0100", 0.33, 1.01), line("03", "0100", 0.33, 1.01)},
       "      0.99", "      0.00", "      0.99"},
      // 1 x 0.35 at 10%: depreciation 0.035 -> 0.04, ACV 0.315 -> 0.32;
      // the ACV total is its own sum, a cent above replacement - depreciation.
      {"ACV summed from the lines", {line("01", "0100", 1, 0.35, 10), line("02", "0100", 1, 0.35, 10)},
       "      0.70", "      0.08", "      0.64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_OK(data::create_estimate_files(areas, "00123"));
    add_lines("00123", c.lines);
    keys({key::kDown});
    const size_t at_box = next_key();
    keys({'t', 'x'});
    const size_t after = next_key();
    keys({key::kEsc});
    browse();
    const ui::Screen& s = seen(at_box + 1);
    EXPECT_EQ(s.text(8, 32, 16), " Current totals ");
    EXPECT_EQ(s.text(10, 19, 42), std::string("Replacement costs ..........  $ ") + c.replacement);
    EXPECT_EQ(s.text(11, 19, 42), std::string("Depreciation allowance .....  $ ") + c.depreciation);
    EXPECT_EQ(s.text(12, 19, 42), std::string(32, ' ') + std::string(10, '-'));
    EXPECT_EQ(s.text(13, 19, 42), std::string("            ACV / Loss .....  $ ") + c.acv);
    EXPECT_EQ(s.text(19, 27, 27), "Press any key to continue..");
    // Afterwards the screen is as before and the highlight on the same line.
    EXPECT_TRUE(shows_frame(seen(after), frame(seen(at_box))));
  }
}

// One line shows one cash value in the browse row, the totals box and the
// line frames: 16.25 at 7213.75 less 92 % is 9377.875, which rounds to
// 9377.88 (computing it as (1 - 0.92) x 117223.4375 starts from a
// difference that is not exact in binary and lands a cent low).
TEST_F(LineBrowserTest, OneLineShowsTheSameCashValueEverywhere) {
  add_lines("00123", {line("01", "0100", 16.25, 7213.75, 92)});
  keys({'T'});
  const size_t at_totals = next_key();
  keys({'x', 'd'});
  const size_t at_delete = next_key();
  keys({'n', key::kEsc});
  browse();
  EXPECT_EQ(seen(0).text(5, 49, 30), " 117223.44 107845.56   9377.88");
  EXPECT_EQ(seen(at_totals).text(13, 51, 10), "   9377.88");
  EXPECT_EQ(seen(at_delete).text(15, 63, 10), " 117223.44");
  EXPECT_EQ(seen(at_delete).text(16, 63, 10), " 107845.56");
  EXPECT_EQ(seen(at_delete).text(17, 63, 10), "   9377.88");
}

TEST_F(LineBrowserTest, DeleteShowsTheLineAndAsks) {
  LineValues a = line("01", "0100", 2, 3.5, 10);
  a.phase_desc = "KITCHEN";
  a.notes = "TWO WALLS";
  add_lines("00123", {a, line("02", "0200", 1, 1)});
  keys({'d'});
  const size_t at_question = next_key();
  keys({key::kEsc, 'n', 'D', 'y', key::kEsc});
  browse();
  const ui::Screen& s = seen(at_question);
  EXPECT_EQ(s.text(4, 22, 2), "01");
  EXPECT_EQ(s.text(4, 41, 7), "KITCHEN");
  EXPECT_EQ(s.text(8, 13, 4), "0100");
  EXPECT_EQ(s.text(12, 53, 8), "    2.00");
  EXPECT_EQ(s.text(14, 70, 5), " 10 %");
  EXPECT_EQ(s.text(15, 63, 10), "      7.00");
  EXPECT_EQ(s.text(16, 63, 10), "      0.70");
  EXPECT_EQ(s.text(17, 63, 10), "      6.30");
  EXPECT_EQ(s.text(21, 11, 9), "TWO WALLS");
  EXPECT_EQ(s.at(4, 22).attr, 0x4F);  // bright white on red
  EXPECT_EQ(s.text(21, 29, 22), "Confirm deletion? Y/N ");
  // N kept it, Y removed it for good.
  const auto lines = lines_of("00123");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].phase, "02");
  EXPECT_EQ(mem.contents("run/00123.dbf").size(), 0x20u * 15 + 1 + 1 + data::estimate_layout().record_length());
}

// A deletion whose pack fails is reported, and the table keeps every line
// the user did not delete: when the table itself could not be rewritten the
// line is taken back; when only its index could not be, the table is packed
// and the line after the deleted one is not overwritten.
TEST_F(LineBrowserTest, DeleteWhosePackFailsKeepsTheOtherLines) {
  struct Case {
    const char* name;
    int failing_rename;  // the table's rewrite is renamed first, its index second
    std::vector<std::string> phases;
  };
  const Case cases[] = {
      {"table not rewritten", 1, {"01", "02"}},
      {"index not rebuilt", 2, {"02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_OK(data::create_estimate_files(areas, "00123"));
    add_lines("00123", {line("01", "0100", 1, 1), line("02", "0200", 2, 2)});
    keys({'d'});
    const size_t at_yes = next_key();
    keys({'y'});
    const size_t at_error = next_key();
    keys({'x', key::kEsc});
    tc.keys.before_key = [&](size_t k) {
      if (k == at_yes) fs.fail_at(data::FaultyFileSystem::Op::kRename, c.failing_rename);
    };
    browse();
    fs.disarm();
    tc.keys.before_key = nullptr;
    EXPECT_NE(seen(at_error).row_text(20).find("rename"), std::string::npos) << seen(at_error).row_text(20);
    std::vector<std::string> phases;
    for (const LineValues& l : lines_of("00123")) phases.push_back(l.phase);
    EXPECT_EQ(phases, c.phases);
  }
}

TEST_F(LineBrowserTest, DeleteOnAnEmptyEstimateRemovesNothing) {
  keys({'d', 'y', key::kEsc});
  browse();
  EXPECT_TRUE(lines_of("00123").empty());
}

TEST_F(LineBrowserTest, ReplicateCopiesTheLineNextToItAndCarriesItsValues) {
  LineValues a = line("01", "0100", 2, 3.5, 10);
  a.trade = "DW";
  a.descript = "DRYWALL";
  a.unit = "SF ";
  a.length = 12;
  a.compute = "1";
  a.notes = "N";
  add_lines("00123", {a, line("02", "0200", 1, 1)});
  keys({'r', key::kEsc});
  browse();
  const auto lines = lines_of("00123");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].phase, "01");
  EXPECT_EQ(lines[1].costcode, "0100");
  EXPECT_EQ(trimmed(lines[1].notes), "N");
  EXPECT_EQ(lines[1].length, 12);
  EXPECT_EQ(lines[1].compute, "1");
  EXPECT_EQ(lines[1].deprec, 10);
  EXPECT_EQ(carry.trade, "DW");
  EXPECT_EQ(trimmed(carry.description), "DRYWALL");
  EXPECT_EQ(carry.unit_cost, 3.5);
  EXPECT_EQ(carry.deprec, 10);
  // The phase and room carried into the next add are those of the last line
  // saved in the form, which a replicated line is not.
  EXPECT_TRUE(ui::is_blank(carry.last_phase));
  EXPECT_EQ(carry.last_length, 0);

  // On an empty estimate: one blank line.
  ASSERT_OK(data::create_estimate_files(areas, "00123"));
  keys({'R', key::kEsc});
  browse();
  const auto blank = lines_of("00123");
  ASSERT_EQ(blank.size(), 1u);
  EXPECT_TRUE(ui::is_blank(blank[0].phase));
  EXPECT_EQ(blank[0].qty, 0);
}

}  // namespace
}  // namespace cw::estimate

namespace cw::estimate {
namespace {

TEST_F(LineBrowserTest, AFileThatIsNotAnEstimatesTableIsReportedNotRead) {
  data::TableLayout foreign;
  ASSERT_OK(data::TableLayout::make({{"PHASE", 'C', 2, 0}, {"COSTCODE", 'C', 4, 0}, {"QTY", 'C', 8, 0}}, &foreign));
  ASSERT_OK(areas.create_table("00999", foreign));
  ASSERT_OK(areas.index_on(data::kEstimateKey, "00999"));
  ASSERT_OK(areas.close());
  set_estimate("00999", "NOT LINES");
  keys({'x'});
  browse();
  EXPECT_NE(seen(0).row_text(20).find("00999.dbf is not the table this module keeps (field PHASEDESC)"),
            std::string::npos)
      << seen(0).row_text(20);
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(areas.area(n), nullptr);
}

TEST_F(LineBrowserTest, ALineReplicatedOnTheTopRowShowsBelowItsSource) {
  add_lines("00123", {line("01", "0100", 2, 3.5), line("02", "0200", 1, 1)});
  keys({'r', key::kEsc});
  browse();
  // The copy sorts after its source and is highlighted below it: a second
  // R would not look like a key that did nothing.
  const ui::Screen& after = seen(1);
  EXPECT_TRUE(cw::testing::shows_rows(after, 3, 0, {
      "│PHS CODE   DESCRIPTION         QTY/UN  UNIT/COST REPL/COST    DEPREC  ACV/LOSS│",
      "│──────────────────────────────────────────────────────────────────────────────│",
      "│01  0100                       2.00         3.50      7.00      0.00      7.00│",
      "│01  0100                       2.00         3.50      7.00      0.00      7.00│",
      "│02  0200                       1.00         1.00      1.00      0.00      1.00│",
      "│                                                                              │",
  }));
  EXPECT_EQ(highlighted_row(after), 6);
}

}  // namespace
}  // namespace cw::estimate
