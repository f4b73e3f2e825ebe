#pragma once
// The three amounts of an estimate line, each rounded to cents on its own:
//   replacement cost  QTY x UNITCOST
//   depreciation      QTY x (DEPREC x UNITCOST) / 100
//   actual cash value QTY x ((100 - DEPREC) x UNITCOST) / 100
// taken on the fields' decimal values (base/money.h), so each is the exact
// product rounded once, halves away from zero. The ACV is computed by
// itself, not as replacement minus depreciation, so the three need not add
// up to the cent. Every screen, report and export takes a line's amounts
// from here (through figures/ where it reads a table), so a line shows one
// cash value everywhere; sums add the rounded amounts in whole cents.
#include "base/money.h"

namespace cw {

struct LineAmounts {
  Money replacement;
  Money depreciation;
  Money acv;

  LineAmounts& operator+=(const LineAmounts& o) {
    replacement += o.replacement;
    depreciation += o.depreciation;
    acv += o.acv;
    return *this;
  }
  friend bool operator==(const LineAmounts&, const LineAmounts&) = default;
};

inline LineAmounts line_amounts(const Decimal& qty, const Decimal& unitcost, const Decimal& deprec) {
  return LineAmounts{product({qty, unitcost}), product({qty, deprec, unitcost}, 2),
                     product({qty, subtract_from(100, deprec), unitcost}, 2)};
}

}  // namespace cw
