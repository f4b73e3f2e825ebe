#pragma once
// Rounding of amounts. Numbers are doubles; rounding to n decimals goes half
// away from zero. The decision is made on the decimal value the double stands
// for (its 15 significant digits), so 1.005 and 2.5 * 0.41 (= 1.025) round up
// as an adjuster expects, although the nearest doubles lie just below them.
namespace cw {

double round_half_away(double value, int decimals);

// Line amounts are rounded to cents before they are summed.
inline double round_cents(double value) { return round_half_away(value, 2); }

}  // namespace cw
