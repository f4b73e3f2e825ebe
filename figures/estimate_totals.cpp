/*
 * Computes the summary of a whole list of lines, adding in whole cents. estimate_totals passes the
 * lines to PhaseRuns, collects each phase as it ends and hands the grand totals to
 * summary_figures. A phase counts in the grand totals only once it has ended, so finish comes
 * before grand is read.
 */
#include "figures/estimate_totals.h"

#include <string_view>

#include "base/money.h"

namespace cw::figures {

namespace {

// Codes are equal when they are equal after trailing blanks.
bool same_code(std::string_view a, std::string_view b) {
  auto trimmed = [](std::string_view s) {
    const size_t end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
  };
  return trimmed(a) == trimmed(b);
}

}  // namespace

std::optional<PhaseTotal> PhaseRuns::end_open() {
  std::optional<PhaseTotal> ended = std::move(open_);
  open_.reset();
  if (ended) {
    // While a phase is open its sum is kept in open_totals_, and its own total stays zero until
    // here.
    ended->total = open_totals_.amounts();
    grand_totals_.add(open_totals_);
    grand_ = grand_totals_.amounts();
  }
  // Cleared so that the next phase starts from zero.
  open_totals_ = LineTotals();
  return ended;
}

std::optional<PhaseTotal> PhaseRuns::add(const EstimateLine& line) {
  std::optional<PhaseTotal> ended;
  // Ends the old phase before this line's amounts are added, so they count for the new one.
  if (open_ && !same_code(open_->phase, line.phase)) ended = end_open();
  if (!open_) open_ = PhaseTotal{line.phase, line.description, {}};
  open_totals_.add(line_amounts(line.qty, line.unitcost, line.deprec));
  return ended;
}

std::optional<PhaseTotal> PhaseRuns::finish() { return end_open(); }

SummaryFigures summary_figures(const LineAmounts& grand, double overhead_percent, double profit_percent,
                               double deductible) {
  SummaryFigures f;
  f.grand = grand;
  f.overhead = round_cents((overhead_percent / 100) * grand.acv);
  f.profit = round_cents((profit_percent / 100) * grand.acv);
  // Added as integers, because most cent values have no exact double. An ACV of 200.00 with 10 and
  // 5 percent gives 20000 + 2000 + 1000 = 23000 cents; a deductible of 500.00 then makes the net
  // -270.00.
  const long long subtotal = (to_cents(grand.acv) + to_cents(f.overhead)) + to_cents(f.profit);
  f.subtotal = from_cents(subtotal);
  f.deductible = deductible;
  f.net = from_cents(subtotal - to_cents(round_cents(deductible)));
  return f;
}

EstimateTotals estimate_totals(std::span<const EstimateLine> lines, double overhead_percent, double profit_percent,
                               double deductible) {
  EstimateTotals t;
  // A line that continues its phase yields no ended phase, and neither does finishing an empty
  // list; both are passed over.
  auto take = [&](std::optional<PhaseTotal> phase) {
    if (phase) t.phases.push_back(std::move(*phase));
  };
  PhaseRuns runs;
  for (const EstimateLine& line : lines) take(runs.add(line));
  take(runs.finish());
  t.figures = summary_figures(runs.grand(), overhead_percent, profit_percent, deductible);
  return t;
}

}  // namespace cw::figures
