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
