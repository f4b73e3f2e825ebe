// The summary's figures as a computation over the lines.
#include <gtest/gtest.h>

#include <vector>

#include "figures/estimate_totals.h"

namespace cw::figures {
namespace {

EstimateLine line(const char* phase, double qty, double unitcost, double deprec, const char* desc = "ROOM") {
  return EstimateLine{phase, desc, qty, unitcost, deprec};
}

TEST(EstimateTotals, WorkedExample) {
  const std::vector<EstimateLine> lines = {line("01", 10, 3.35, 10, "KITCHEN"), line("01", 1, 100.00, 0)};
  const EstimateTotals t = estimate_totals(lines, 8, 5, 100);
  ASSERT_EQ(t.phases.size(), 1u);
  EXPECT_EQ(t.phases[0].description, "KITCHEN");  // the first line's
  EXPECT_DOUBLE_EQ(t.phases[0].total.replacement, 133.50);
  EXPECT_DOUBLE_EQ(t.phases[0].total.depreciation, 3.35);
  EXPECT_DOUBLE_EQ(t.phases[0].total.acv, 130.15);
  EXPECT_DOUBLE_EQ(t.figures.overhead, 10.41);  // on the ACV total, not on 133.50
  EXPECT_DOUBLE_EQ(t.figures.profit, 6.51);
  EXPECT_NEAR(t.figures.subtotal, 147.07, 1e-9);
  EXPECT_NEAR(t.figures.net, 47.07, 1e-9);
}

TEST(EstimateTotals, LinesAreRoundedBeforeTheyAreSummed) {
  const std::vector<EstimateLine> lines(3, line("01", 0.33, 1.01, 0));
  EXPECT_NEAR(estimate_totals(lines, 0, 0, 0).figures.grand.replacement, 0.99, 1e-9);  // not 1.00
}

TEST(EstimateTotals, PhasesAreRunsOfEqualCodesInTheGivenOrder) {
  // An out-of-date index can give 01 twice; each run is its own phase.
  const std::vector<EstimateLine> lines = {line("01", 1, 1, 0, "A"), line("01 ", 1, 2, 0), line("02", 1, 4, 0, "B"),
                                           line("01", 1, 8, 0, "C")};
  const EstimateTotals t = estimate_totals(lines, 0, 0, 0);
  ASSERT_EQ(t.phases.size(), 3u);
  EXPECT_EQ(t.phases[0].description, "A");
  EXPECT_DOUBLE_EQ(t.phases[0].total.replacement, 3);
  EXPECT_DOUBLE_EQ(t.phases[2].total.replacement, 8);
  EXPECT_DOUBLE_EQ(t.figures.grand.replacement, 15);
}

// The phase, grand and summary figures are sums of whole cents, the same as
// the line browser's totals box: 0.10 + 0.20 is 0.30, not the double
// 0.30000000000000004, so every figure agrees with the box's to the last bit.
TEST(EstimateTotals, SumsAgreeWithTheTotalsBox) {
  const std::vector<EstimateLine> lines = {line("01", 1, 0.10, 10), line("01", 1, 0.20, 10), line("02", 3, 0.10, 30),
                                           line("03", 0.7, 0.10, 0)};
  LineTotals box;
  for (const EstimateLine& l : lines) box.add(line_amounts(l.qty, l.unitcost, l.deprec));
  const EstimateTotals t = estimate_totals(lines, 10, 0, 0.30);
  EXPECT_EQ(t.phases[0].total.replacement, 0.30);
  EXPECT_EQ(t.figures.grand.replacement, box.replacement());
  EXPECT_EQ(t.figures.grand.depreciation, box.depreciation());
  EXPECT_EQ(t.figures.grand.acv, box.acv());
  EXPECT_EQ(t.figures.grand.acv, 0.55);
  EXPECT_EQ(t.figures.overhead, 0.06);  // 0.055 away from zero
  EXPECT_EQ(t.figures.subtotal, 0.61);
  EXPECT_EQ(t.figures.net, 0.31);
}

TEST(EstimateTotals, DeductibleLargerThanTheSubtotalGivesANegativeNet) {
  const std::vector<EstimateLine> lines = {line("01", 1, 50, 0)};
  const EstimateTotals t = estimate_totals(lines, 10, 0, 100);
  EXPECT_DOUBLE_EQ(t.figures.subtotal, 55);
  EXPECT_DOUBLE_EQ(t.figures.net, -45);
}

TEST(EstimateTotals, NoLinesNoPhases) {
  const EstimateTotals t = estimate_totals({}, 8, 5, 100);
  EXPECT_TRUE(t.phases.empty());
  EXPECT_DOUBLE_EQ(t.figures.net, -100);
}

}  // namespace
}  // namespace cw::figures
