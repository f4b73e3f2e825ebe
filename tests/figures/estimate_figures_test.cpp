// An estimate's figures folded from its lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema/layouts.h"
#include "figures/estimate_figures.h"

namespace cw::figures {
namespace {

// A line as its fields store it.
struct Line {
  std::string phase, description;
  // The three numbers stay text until fold() gives them to parse_decimal, so an amount such as
  // 0.10 never passes through a double.
  const char* qty;
  const char* unitcost;
  const char* deprec;
  // line() leaves this member out, so its lines share one trade unless a test sets another, as the
  // recap test does.
  std::string trade = "DW";
};

Line line(const char* phase, const char* qty, const char* unitcost, const char* deprec, const char* desc = "ROOM") {
  return Line{phase, desc, qty, unitcost, deprec};
}

struct Folded {
  std::vector<PhaseRun> phases;
  std::vector<bool> starts;  // LineStep::starts_run of each line
  SummaryFigures figures;
  std::vector<TradeTotal> trades;
};

// Feeds the lines through one EstimateFigures in the order given and collects what comes out. The
// order matters: a phase run ends only when a line with another code follows it.
Folded fold(const std::vector<Line>& lines, const char* overhead, const char* profit, const char* deduct) {
  Folded out;
  EstimateFigures figures(RegisterFigures{parse_decimal(overhead), parse_decimal(profit), Money::parse(deduct)});
  for (const Line& l : lines) {
    LineStep step = figures.add(EstimateLine{l.phase, l.description, l.trade, parse_decimal(l.qty),
                                             parse_decimal(l.unitcost), parse_decimal(l.deprec)});
    if (step.ended) out.phases.push_back(*step.ended);
    out.starts.push_back(step.starts_run);
  }
  // No later line ends the last run, so finish() has to hand it over; without this step the last
  // phase would be missing. With no lines there is no run and nothing is added.
  if (auto last = figures.finish()) out.phases.push_back(*last);
  out.figures = figures.summary();
  out.trades = figures.trades();
  return out;
}

TEST(EstimateFigures, WorkedExample) {
  // 10 x 3.35 is 33.50, less 10 % (3.35) is 30.15; the second line adds 100.00 undepreciated,
  // which gives 133.50 and 130.15.
  const Folded t = fold({line("01", "10", "3.35", "10", "KITCHEN"), line("01", "1", "100.00", "0")}, "8", "5", "100");
  ASSERT_EQ(t.phases.size(), 1u);
  EXPECT_EQ(t.phases[0].description, "KITCHEN");  // the first line's
  EXPECT_EQ(t.phases[0].lines, 2u);
  EXPECT_EQ(t.phases[0].total.replacement.text(), "133.50");
  EXPECT_EQ(t.phases[0].total.depreciation.text(), "3.35");
  EXPECT_EQ(t.phases[0].total.acv.text(), "130.15");
  EXPECT_EQ(t.figures.overhead.text(), "10.41");  // on the ACV total, not on 133.50
  // 5 % of 130.15 is 6.5075. Profit is not taken on top of overhead: 5 % of 140.56 would give
  // 7.03.
  EXPECT_EQ(t.figures.profit.text(), "6.51");
  EXPECT_EQ(t.figures.subtotal.text(), "147.07");
  EXPECT_EQ(t.figures.net.text(), "47.07");
}

TEST(EstimateFigures, LinesAreRoundedBeforeTheyAreSummed) {
  // Each line is 0.3333, stored as 0.33, and three of them make 0.99; rounding only the sum 0.9999
  // would give 1.00.
  const std::vector<Line> lines(3, line("01", "0.33", "1.01", "0"));
  EXPECT_EQ(fold(lines, "0", "0", "0").figures.grand.replacement.text(), "0.99");  // not 1.00
}

TEST(EstimateFigures, PhasesAreRunsOfEqualCodesInTheGivenOrder) {
  // An out-of-date index can give 01 twice; each run is its own phase.
  const Folded t = fold({line("01", "1", "1", "0", "A"), line("01 ", "1", "2", "0"), line("02", "1", "4", "0", "B"),
                         line("01", "1", "8", "0", "C")},
                        "0", "0", "0");
  ASSERT_EQ(t.phases.size(), 3u);
  EXPECT_EQ(t.phases[0].description, "A");
  // The trailing blank in "01 " does not start a new run, so 1 and 2 add up here, and the second
  // line's description ROOM is ignored.
  EXPECT_EQ(t.phases[0].total.replacement.text(), "3.00");
  EXPECT_EQ(t.phases[2].description, "C");
  EXPECT_EQ(t.phases[2].total.replacement.text(), "8.00");
  EXPECT_EQ(t.figures.grand.replacement.text(), "15.00");
  // What the detail report prints a heading for.
  EXPECT_EQ(t.starts, (std::vector<bool>{true, false, true, true}));
}

// The summary figures add the runs' whole cents: 0.10 + 0.20 is 0.30, and
// the grand totals equal the plain sum of every line's amounts (the totals
// box's), whatever the runs.
TEST(EstimateFigures, SumsAreWholeCentsAndAgreeWithTheLineSum) {
  // The lines' ACVs are 0.09, 0.18, 0.21 and 0.07, together 0.55.
  const std::vector<Line> lines = {line("01", "1", "0.10", "10"), line("01", "1", "0.20", "10"),
                                   line("02", "3", "0.10", "30"), line("03", "0.7", "0.10", "0")};
  LineAmounts box;
  // The comparison sum bypasses EstimateFigures and its runs, so it would differ if a run were
  // dropped or counted twice.
  for (const Line& l : lines) box += line_amounts(parse_decimal(l.qty), parse_decimal(l.unitcost), parse_decimal(l.deprec));
  const Folded t = fold(lines, "10", "0", "0.30");
  EXPECT_EQ(t.phases[0].total.replacement.text(), "0.30");
  EXPECT_EQ(t.figures.grand, box);
  EXPECT_EQ(t.figures.grand.acv.text(), "0.55");
  EXPECT_EQ(t.figures.overhead.text(), "0.06");  // 0.055 away from zero
  EXPECT_EQ(t.figures.subtotal.text(), "0.61");
  EXPECT_EQ(t.figures.net.text(), "0.31");
}

TEST(EstimateFigures, DeductibleAndEmptyEstimates) {
  const Folded larger = fold({line("01", "1", "50", "0")}, "10", "0", "100");
  EXPECT_EQ(larger.figures.subtotal.text(), "55.00");
  // 50.00 plus 5.00 overhead less 100.00: the net is not held at zero when the deductible is
  // larger.
  EXPECT_EQ(larger.figures.net.text(), "-45.00");

  // Percentages of an empty total are zero, so only the deductible remains in the net.
  const Folded none = fold({}, "8", "5", "100");
  EXPECT_TRUE(none.phases.empty());
  EXPECT_TRUE(none.trades.empty());
  EXPECT_EQ(none.figures.net.text(), "-100.00");
}

TEST(EstimateFigures, RecapByTradeInCodeOrder) {
  // The trades are given out of code order, and PT comes in two phases with DW between. Unlike
  // phases, equal trades are merged wherever they stand: 10 and 5 make 15.00 over 2 lines.
  std::vector<Line> lines = {line("01", "1", "10", "0"), line("01", "2", "10", "50"), line("02", "1", "5", "0"),
                             line("03", "1", "1", "0")};
  lines[0].trade = "PT";
  lines[1].trade = "DW";
  lines[2].trade = "PT";
  lines[3].trade = "  ";  // no trade
  const Folded t = fold(lines, "0", "0", "0");
  ASSERT_EQ(t.trades.size(), 3u);
  // Lines without a trade keep a row of their own, first because a blank sorts before letters.
  // Dropping it would leave the recap 1.00 short of the grand total.
  EXPECT_EQ(t.trades[0].trade, "  ");
  EXPECT_EQ(t.trades[1].trade, "DW");
  EXPECT_EQ(t.trades[1].total.depreciation.text(), "10.00");
  EXPECT_EQ(t.trades[2].trade, "PT");
  EXPECT_EQ(t.trades[2].lines, 2u);
  EXPECT_EQ(t.trades[2].total.replacement.text(), "15.00");
  LineAmounts sum;
  for (const TradeTotal& tr : t.trades) sum += tr.total;
  EXPECT_EQ(sum, t.figures.grand);
}

// The fields come from the record's stored text, and a table that lacks
// them is refused by name rather than read as zeros.
TEST(LineFields, ReadFromTheRecordAndRefuseOtherTables) {
  const data::TableLayout& layout = data::estimate_layout();
  data::RecordDraft draft = data::RecordDraft::blank(layout);
  ASSERT_TRUE(draft.set("PHASE", "01").ok());
  ASSERT_TRUE(draft.set("PHASEDESC", "KITCHEN").ok());
  ASSERT_TRUE(draft.set("TRADE", "PT").ok());
  ASSERT_TRUE(draft.set("QTY", 2.5).ok());
  ASSERT_TRUE(draft.set("UNITCOST", 0.41).ok());
  ASSERT_TRUE(draft.set("DEPREC", 50.0).ok());
  LineFields fields;
  ASSERT_TRUE(LineFields::of(layout, "00123", &fields).ok());
  const EstimateLine l = fields.read(draft.record());
  EXPECT_EQ(l.phase, "01");
  // Only the start is compared, so blanks that fill the field after the name do not matter.
  EXPECT_EQ(l.description.substr(0, 7), "KITCHEN");
  EXPECT_EQ(l.trade, "PT");
  const LineAmounts a = fields.amounts(draft.record());
  EXPECT_EQ(a.replacement.text(), "1.03");  // 1.025 exactly, away from zero
  // Depreciation is 50 % of the unrounded 1.025; half of the rounded 1.03 would be 0.515 and give
  // 0.52.
  EXPECT_EQ(a.depreciation.text(), "0.51");  // 0.5125
  // The ACV is rounded from its own exact 0.5125, not taken as 1.03 less 0.51, which would be
  // 0.52. So a line's rounded depreciation and ACV need not add up to its replacement.
  EXPECT_EQ(a.acv.text(), "0.51");

  data::TableLayout other;
  // Every field name is present, but QTY is a character field, so the refusal here rests on the
  // type, not on a missing name.
  ASSERT_TRUE(data::TableLayout::make({{"PHASE", 'C', 2, 0}, {"PHASEDESC", 'C', 24, 0}, {"TRADE", 'C', 2, 0},
                                       {"QTY", 'C', 8, 0}, {"UNITCOST", 'N', 9, 2}, {"DEPREC", 'N', 3, 0}},
                                      &other)
                  .ok());
  const data::Status st = LineFields::of(other, "OTHER", &fields);
  EXPECT_EQ(st.code(), data::Status::Code::kInvalid);
  EXPECT_NE(st.message().find("OTHER.dbf"), std::string::npos);
  EXPECT_NE(st.message().find("QTY"), std::string::npos);
}

TEST(RegisterFigures, FromTheRecordOrZeroAtTheEnd) {
  const data::TableLayout& layout = data::es_ident_layout();
  data::RecordDraft draft = data::RecordDraft::blank(layout);
  ASSERT_TRUE(draft.set("OVERHEAD", 8.5).ok());
  ASSERT_TRUE(draft.set("PROFIT", 5.0).ok());
  ASSERT_TRUE(draft.set("DEDUCT", 250.0).ok());
  const RegisterFigures f = register_figures(draft.record());
  // The percentages are not Money; Money::of is used here only to get a two-decimal text to
  // compare.
  EXPECT_EQ(Money::of(f.overhead_percent).text(), "8.50");
  EXPECT_EQ(Money::of(f.profit_percent).text(), "5.00");
  EXPECT_EQ(f.deductible.text(), "250.00");

  // Register fields never filled in count as zero rather than as an error.
  const RegisterFigures blank = register_figures(data::RecordDraft::blank(layout).record());
  EXPECT_EQ(Money::of(blank.overhead_percent).text(), "0.00");
  EXPECT_EQ(blank.deductible.text(), "0.00");
}

}  // namespace
}  // namespace cw::figures
