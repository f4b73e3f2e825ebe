#pragma once
// The figures of one estimate, folded from its lines one at a time, so a
// consumer (the reports, the totals box, the export, a document, a
// database) holds one line and one open phase at a time, whatever the
// size of the estimate:
//
// - each line's three amounts come from cw::line_amounts on the fields'
//   decimal values (exact, each rounded to cents on its own);
// - a phase run is a run of consecutive lines with equal phase code, in
//   the order the lines are given (the index order: phase, then cost code;
//   an index that is out of date can split a phase into several runs),
//   described by its first line, with its totals;
// - the grand totals add the runs' totals, run by run, in whole cents;
// - the recap by trade adds each line into its trade's totals (trade codes
//   equal after trailing blanks are one trade), in trade code order;
// - overhead and profit are percentages of the ACV total, each rounded to
//   cents; the subtotal is (ACV + overhead) + profit, and the net estimate
//   total is the subtotal less the deductible (negative when the deductible
//   is larger).
//
//   EstimateFigures figures(register_figures(reg.record()));
//   for (each line in index order) {
//     const LineStep step = figures.add(fields.read(record));
//     if (step.ended) ...the run before this line, with its totals
//     if (step.starts_run) ...this line opens a run
//     ...step.amounts are this line's
//   }
//   if (auto last = figures.finish()) ...the last run
//   figures.summary() ...the figures below the phase rows
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/line_amounts.h"
#include "base/money.h"
#include "data/record.h"
#include "data/status.h"
#include "data/table.h"
#include "data/table_layout.h"

namespace cw::figures {

// What the figures need of one line. The texts are views into the record
// they were read from, valid while it is.
struct EstimateLine {
  std::string_view phase;        // PHASE
  std::string_view description;  // PHASEDESC
  std::string_view trade;        // TRADE
  Decimal qty;                   // QTY
  Decimal unitcost;              // UNITCOST
  Decimal deprec;                // DEPREC, percent
};

// Where an estimate table keeps the fields the figures read, found once
// per table.
class LineFields {
 public:
  // Status::Invalid naming `table` when a field is missing or QTY,
  // UNITCOST or DEPREC is not numeric.
  static data::Status of(const data::TableLayout& layout, const std::string& table, LineFields* out);

  EstimateLine read(const data::Record& r) const;
  // The three amounts only (for a sum that needs no runs).
  LineAmounts amounts(const data::Record& r) const;

 private:
  int phase_ = -1, description_ = -1, trade_ = -1, qty_ = -1, unitcost_ = -1, deprec_ = -1;
};

struct PhaseRun {
  std::string phase;        // of its first line, as stored
  std::string description;  // of its first line, as stored
  LineAmounts total;
  uint64_t lines = 0;
};

struct TradeTotal {
  std::string trade;  // as stored on its first line
  LineAmounts total;
  uint64_t lines = 0;
};

// The register's figures for an estimate: OVERHEAD and PROFIT (percent)
// and DEDUCT. From a record at the end of the register (no record for the
// estimate) all three are 0.
struct RegisterFigures {
  Decimal overhead_percent;
  Decimal profit_percent;
  Money deductible;
};
RegisterFigures register_figures(const data::Record& register_record);

struct SummaryFigures {
  LineAmounts grand;  // GTOT, PDTOT, PATOT
  Money overhead;     // DOLOVER
  Money profit;       // DOLPROF
  Money subtotal;     // (ACV + overhead) + profit
  Money deductible;   // MDEDUCT
  Money net;          // subtotal - deductible
};

// The figures below the phase rows, from the grand totals and the
// register's figures.
SummaryFigures summary_figures(const LineAmounts& grand, const RegisterFigures& reg);

// What adding one line tells.
struct LineStep {
  LineAmounts amounts;            // of this line
  std::optional<PhaseRun> ended;  // the run the line before closed, if this line starts another
  bool starts_run = false;        // this line is the first of a run
};

class EstimateFigures {
 public:
  explicit EstimateFigures(RegisterFigures reg = {}) : reg_(reg) {}

  LineStep add(const EstimateLine& line);
  // After the last line: the run still open, if any.
  std::optional<PhaseRun> finish();

  // The grand totals of the runs ended so far (all of them after finish()).
  const LineAmounts& grand() const { return grand_; }
  SummaryFigures summary() const { return summary_figures(grand_, reg_); }
  // The recap by trade of the lines added so far, in trade code order.
  std::vector<TradeTotal> trades() const;
  uint64_t line_count() const { return lines_; }

 private:
  RegisterFigures reg_;
  std::optional<PhaseRun> open_;
  LineAmounts grand_;
  std::map<std::string, TradeTotal, std::less<>> trades_;  // by the code without trailing blanks
  uint64_t lines_ = 0;
};

// The three totals of every line of `lines`, read once in stored order
// (sums of whole cents do not depend on the order). The table's current
// line is not moved.
data::Status table_totals(data::Table& lines, LineAmounts* totals);

}  // namespace cw::figures
