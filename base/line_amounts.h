#pragma once
// The three amounts of an estimate line, each rounded to cents on its own:
//   replacement cost  QTY x UNITCOST
//   depreciation      QTY x (DEPREC x UNITCOST) / 100
//   actual cash value QTY x ((100 - DEPREC) x UNITCOST) / 100
// The ACV is computed by itself, not as replacement minus depreciation, so
// the three need not add up to the cent. The line browser, the totals box,
// both estimate reports and the export all take their figures from here.
#include "base/money.h"

namespace cw {

struct LineAmounts {
  double replacement = 0;
  double depreciation = 0;
  double acv = 0;
};

inline LineAmounts line_amounts(double qty, double unitcost, double deprec) {
  // The operations in the order the program has always written them.
  return LineAmounts{round_cents(qty * unitcost), round_cents((qty * (deprec * unitcost)) / 100),
                     round_cents((qty * ((100 - deprec) * unitcost)) / 100)};
}

}  // namespace cw

#include <cmath>

namespace cw {

// Totals of line amounts: each line's amounts, already rounded to cents, are
// added in whole cents, so a total is exact whatever the number or the order
// of the lines, and the ACV total is its own sum, not replacement minus
// depreciation.
class LineTotals {
 public:
  void add(const LineAmounts& a) {
    replacement_ += std::llround(a.replacement * 100);
    depreciation_ += std::llround(a.depreciation * 100);
    acv_ += std::llround(a.acv * 100);
  }
  double replacement() const { return static_cast<double>(replacement_) / 100; }
  double depreciation() const { return static_cast<double>(depreciation_) / 100; }
  double acv() const { return static_cast<double>(acv_) / 100; }

 private:
  long long replacement_ = 0, depreciation_ = 0, acv_ = 0;
};

}  // namespace cw
