#pragma once
// Rounding of amounts. Numbers are doubles; rounding to n decimals goes half
// away from zero.
//
// The half is decided on the decimal value the double stands for (its 15
// significant digits), not on the binary double itself. Adding 0.5 cent to
// the binary double and cutting off, as a plain formula would, rounds 1.005
// down to 1.00 and 2.5 x 0.41 (= 1.025) down to 1.02, because the nearest
// doubles lie just below those halves: about one random estimate line in
// three hundred would come out a cent short of what the adjuster works out
// on paper. Deciding on the decimal value gives 1.01 and 1.03, the amounts
// the figures on the screen and in the reports stand for.
namespace cw {

double round_half_away(double value, int decimals);

// Line amounts are rounded to cents before they are summed.
inline double round_cents(double value) { return round_half_away(value, 2); }

}  // namespace cw
