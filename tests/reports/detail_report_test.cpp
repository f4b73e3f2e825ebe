// The estimate detail report, read back from the printer's bytes.
#include <gtest/gtest.h>

#include <string>

#include "reports/estimate_reports.h"
#include "tests/reports/report_fixture.h"

namespace cw::reports::testing {
namespace {

struct DetailTest : ReportTest {
  DetailTest() { add_register("00123"); }
  void run() {
    keys({'1'});
    print_estimate_detail(ctx, estimate);
  }
  // The bytes of page row `r` of the only job, between its CR LF and the next.
  std::string row_bytes(int r) {
    const std::string& b = printer.jobs.at(0);
    size_t at = 0;
    for (int i = 0; i < r; ++i) at = b.find("\r\n", at) + 2;
    return b.substr(at, b.find("\r\n", at) - at);
  }
};

const Line kKitchen{"01", "KITCHEN AND DINING ROOMS", "C001", "CERAMIC FLOOR TILE, SET IN MORTAR", 2.5, "SQF",
                    10.00, 20, 12, 10, 8};

TEST_F(DetailTest, PhaseHeadingMeasurementsAndOneLineWithoutCodes) {
  add_estimate("00123", {kKitchen});
  run();
  const cw::testing::PrintedPages pages = printed();
  ASSERT_EQ(pages.page_count(), 1);
  EXPECT_EQ(pages.at(1, 3, 32, 15), "ESTIMATE DETAIL");
  EXPECT_EQ(pages.row(1, 19), std::string(80, '-'));
  // Row 20: the phase text, overprinted from column 27 by the dimensions.
  EXPECT_EQ(row_bytes(20), "01 - KITCHEN AND DINING ROOMS\r" + std::string(27, ' ') +
                               "Length =  12.00    Width =  10.00   Height =   8.00");
  EXPECT_EQ(pages.row(1, 21), "     Floor = 120.00    Walls = 352.00    Walls+Ceil = 472.00    Perim =  44.00");
  EXPECT_EQ(pages.row(1, 22), "         Description             Qty/Un  Unit/Cost Repl/Cost    Deprec  ACV/Loss");
  EXPECT_EQ(pages.row(1, 23), std::string(80, '-'));
  EXPECT_EQ(pages.row(1, 24), "");
  // Row 25: the unit cost at column 41 comes after a CR and overprints the
  // unit's third character.
  EXPECT_EQ(row_bytes(25), "CERAMIC FLOOR TILE, SET IN MOR    2.50 SQF\r" + std::string(41, ' ') +
                               "    10.00     25.00      5.00     20.00");
  ASSERT_EQ(pages.overprints.size(), 2u);  // the blanks of "    10.00" leave the unit's F
  EXPECT_EQ(pages.overprints[0].col, 27);
  EXPECT_EQ(pages.overprints[0].under, 'M');
  EXPECT_EQ(pages.overprints[1].under, 'S');
  // Phase totals and the estimate totals.
  EXPECT_EQ(pages.row(1, 26), std::string(50, ' ') + " --------- --------- ---------");
  EXPECT_EQ(pages.row(1, 27), std::string(30, ' ') + "Total ..............     25.00      5.00     20.00");
  EXPECT_EQ(pages.row(1, 29), std::string(80, '-'));
  EXPECT_EQ(pages.row(1, 31), std::string(30, ' ') + "Estimate Total .....     25.00      5.00     20.00");
  EXPECT_EQ(pages.row(1, 33), std::string(80, '-'));
  EXPECT_EQ(pages.rows(1), 34);
}

TEST_F(DetailTest, WithCostCodes) {
  settings.prints_cost_codes = true;
  Line l = kKitchen;
  l.unit = "EA";
  l.unitcost = 123456.78;  // the unit cost's first digit lands on the unit's third column
  add_estimate("00123", {l});
  run();
  const cw::testing::PrintedPages pages = printed();
  EXPECT_EQ(pages.at(1, 22, 0, 11), "Code     De");
  EXPECT_EQ(pages.at(1, 25, 0, 30), "C001 CERAMIC FLOOR TILE, SET I");
  EXPECT_EQ(pages.at(1, 25, 39, 11), "EA123456.78");
  EXPECT_EQ(pages.overprints.size(), 2u);  // only the phase heading's; the unit's third column was blank
}

TEST_F(DetailTest, PhasesFollowEachOtherAndTakeTheFirstLinesRoom) {
  Line a{"01", "KITCHEN", "C001", "A", 1, "EA", 1.00, 0, 12, 10, 8};
  Line b{"01", "KITCHEN", "C002", "B", 1, "EA", 2.00, 50, 3, 3, 3};  // other dimensions: not printed
  Line c{"02", "HALL", "C001", "C", 2, "EA", 3.00, 0};                // no dimensions: zeros still print
  add_estimate("00123", {b, c, a});  // the index puts them in phase and cost code order
  run();
  const cw::testing::PrintedPages pages = printed();
  EXPECT_EQ(pages.at(1, 20, 27, 15), "Length =  12.00");
  EXPECT_EQ(pages.at(1, 25, 0, 1), "A");
  EXPECT_EQ(pages.at(1, 26, 0, 1), "B");
  const int q = 26;  // last line of phase 01
  EXPECT_EQ(pages.at(1, q + 2, 50, 30), "      3.00      1.00      2.00");
  EXPECT_EQ(pages.row(1, q + 4), std::string(80, '-'));
  EXPECT_EQ(pages.row(1, q + 5).substr(0, 9), "02 - HALL");
  EXPECT_EQ(pages.at(1, q + 5, 27, 15), "Length =   0.00");
  EXPECT_EQ(pages.at(1, q + 6, 5, 14), "Floor =   0.00");
  EXPECT_EQ(pages.at(1, q + 7, 9, 11), "Description");
  EXPECT_EQ(pages.at(1, q + 10, 0, 1), "C");
  EXPECT_EQ(pages.at(1, q + 16, 30, 50), "Estimate Total .....      9.00      1.00      8.00");
}

TEST_F(DetailTest, ThirtyFourLinesBreakThePageBeforeThePhaseTotals) {
  std::vector<Line> lines;
  for (int i = 0; i < 34; ++i) {
    const std::string code = (i < 10 ? "C00" : "C0") + std::to_string(i);
    lines.push_back({"01", "KITCHEN", code, "LINE " + std::to_string(i + 1), 1, "EA", 1.00, 0});
  }
  add_estimate("00123", lines);
  run();
  const cw::testing::PrintedPages pages = printed();
  ASSERT_EQ(pages.page_count(), 2);
  EXPECT_EQ(pages.at(1, 25, 0, 7), "LINE 1 ");
  EXPECT_EQ(pages.at(1, 58, 0, 7), "LINE 34");
  EXPECT_EQ(pages.row(1, 59), "Continued next page..");
  EXPECT_EQ(pages.rows(1), 60);
  // Page 2: header, the continuation note, and no headings repeated.
  EXPECT_EQ(pages.at(2, 2, 62, 6), "Page 2");
  EXPECT_EQ(pages.row(2, 5), "");
  EXPECT_EQ(pages.row(2, 6), "Continued from previous page..");
  EXPECT_EQ(pages.row(2, 7), "");
  EXPECT_EQ(pages.at(2, 8, 50, 30), " --------- --------- ---------");
  EXPECT_EQ(pages.at(2, 9, 30, 50), "Total ..............     34.00      0.00     34.00");
  EXPECT_EQ(pages.row(2, 11), std::string(80, '-'));
  EXPECT_EQ(pages.at(2, 13, 30, 20), "Estimate Total .....");
}

TEST_F(DetailTest, TooWideMeasurementsPrintAsterisks) {
  Line l = kKitchen;
  l.length = 9999.99;
  l.width = 100;
  add_estimate("00123", {l});
  run();
  const cw::testing::PrintedPages pages = printed();
  EXPECT_EQ(pages.at(1, 21, 5, 14), "Floor =*******");  // 999 999.00
}

TEST_F(DetailTest, EndsWithoutPrintingOnEscOrWithoutLines) {
  add_estimate("00123", {});
  struct Case {
    const char* what;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"Esc at the options", {ui::key::kEsc}},
      {"Esc at the file name", {'2', 'x', ui::key::kEsc}},
      {"no lines", {'2', 'x', ui::key::kEnter, ' '}},
  };
  for (const Case& c : cases) {
    tc.keys.add(c.keys);
    print_estimate_detail(ctx, estimate);
    EXPECT_EQ(tc.keys.pending(), 0u) << c.what;
    EXPECT_TRUE(printer.jobs.empty()) << c.what;
    EXPECT_FALSE(fs.exists("/data/X.PRN")) << c.what;
    EXPECT_TRUE(all_closed()) << c.what;
  }
  EXPECT_EQ(tc.keys.seen.back().text(20, 31, 17), "No records found!");
}

}  // namespace
}  // namespace cw::reports::testing
