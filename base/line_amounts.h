#pragma once
// The three amounts of an estimate line, each rounded to cents on its own:
//   replacement cost  QTY x UNITCOST
//   depreciation      QTY x (DEPREC x UNITCOST) / 100
//   actual cash value QTY x ((100 - DEPREC) x UNITCOST) / 100
// The ACV is computed by itself, not as replacement minus depreciation, so
// the three need not add up to the cent. The line browser, the line form,
// the totals box, both estimate reports and the export all take their
// figures from here, so a line shows one cash value everywhere, and add
// them up with LineTotals. (Written as (1 - DEPREC / 100) x (UNITCOST x
// QTY) the ACV would start from a difference binary cannot hold exactly and
// could land a cent low: 16.25 at 7213.75 less 92 % is 9377.875, which is
// 9377.88, not 9377.87.)
#include <cmath>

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

// An amount already rounded to cents as whole cents, and back.
inline long long to_cents(double amount) { return std::llround(amount * 100); }
inline double from_cents(long long cents) { return static_cast<double>(cents) / 100; }

// Totals of line amounts: each line's amounts, already rounded to cents, are
// added in whole cents, so a total is exact whatever the number or the order
// of the lines, and the ACV total is its own sum, not replacement minus
// depreciation. A phase's totals are added into the estimate's the same
// way, so the totals box, the reports and the export agree to the cent.
class LineTotals {
 public:
  void add(const LineAmounts& a) {
    replacement_ += to_cents(a.replacement);
    depreciation_ += to_cents(a.depreciation);
    acv_ += to_cents(a.acv);
  }
  void add(const LineTotals& t) {
    replacement_ += t.replacement_;
    depreciation_ += t.depreciation_;
    acv_ += t.acv_;
  }
  double replacement() const { return from_cents(replacement_); }
  double depreciation() const { return from_cents(depreciation_); }
  double acv() const { return from_cents(acv_); }
  LineAmounts amounts() const { return LineAmounts{replacement(), depreciation(), acv()}; }

 private:
  long long replacement_ = 0, depreciation_ = 0, acv_ = 0;
};

}  // namespace cw
