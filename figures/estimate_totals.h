#pragma once
// The figures of the estimate summary, as a pure computation over the lines
// of one estimate in index order (phase, then cost code), so that anything
// that shows or exports the summary gets exactly the printed figures:
//
// - each line's three amounts come from cw::line_amounts (each rounded to
//   cents on its own), and are added line by line into the phase's totals
//   in whole cents (cw::LineTotals, as the line browser's totals box adds
//   them), so every figure here is exact to the cent;
// - a phase is a run of consecutive lines with equal phase code (an index
//   that is out of date can split a phase into several runs), described by
//   its first line;
// - the grand totals add the phase totals, phase by phase, in whole cents;
// - overhead and profit are percentages of the ACV total, each rounded to
//   cents; the subtotal is (ACV + overhead) + profit, and the net estimate
//   total is the subtotal less the deductible (negative when the deductible
//   is larger), both in whole cents.
//
// PhaseRuns does the grouping as the lines stream past, in memory that does
// not grow with the estimate; estimate_totals() runs it over a whole list.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/line_amounts.h"

namespace cw::figures {

struct EstimateLine {
  std::string phase;        // PHASE
  std::string description;  // PHASEDESC
  double qty = 0, unitcost = 0, deprec = 0;
};

// Adds amounts in cents into a sum in cents, through LineTotals.
inline void add_amounts(LineAmounts& sum, const LineAmounts& amounts) {
  LineTotals total;
  total.add(sum);
  total.add(amounts);
  sum = total.amounts();
}

struct PhaseTotal {
  std::string phase;
  std::string description;  // of the phase's first line
  LineAmounts total;
};

// Groups lines given in index order into phase runs and adds up the grand
// totals, phase by phase.
class PhaseRuns {
 public:
  // Adds the next line; when it starts a new phase, the phase it ends is
  // returned.
  std::optional<PhaseTotal> add(const EstimateLine& line);
  // After the last line: the phase still open, if any.
  std::optional<PhaseTotal> finish();
  // The totals of the phases ended so far.
  const LineAmounts& grand() const { return grand_; }

 private:
  std::optional<PhaseTotal> end_open();
  std::optional<PhaseTotal> open_;
  LineTotals open_totals_;  // of the open phase
  LineTotals grand_totals_;
  LineAmounts grand_;       // grand_totals_ as amounts
};

struct SummaryFigures {
  LineAmounts grand;       // GTOT, PDTOT, PATOT
  double overhead = 0;     // DOLOVER
  double profit = 0;       // DOLPROF
  double subtotal = 0;     // (ACV + overhead) + profit
  double deductible = 0;   // MDEDUCT
  double net = 0;          // subtotal - deductible
};

// The figures below the phase rows, from the grand totals and the
// register's overhead and profit percentages and deductible.
SummaryFigures summary_figures(const LineAmounts& grand, double overhead_percent, double profit_percent,
                               double deductible);

struct EstimateTotals {
  std::vector<PhaseTotal> phases;
  SummaryFigures figures;
};

EstimateTotals estimate_totals(std::span<const EstimateLine> lines, double overhead_percent, double profit_percent,
                               double deductible);

}  // namespace cw::figures
