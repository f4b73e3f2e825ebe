#pragma once
// The quantity calculator of the line form (CALC): the room's length, width
// and height and a choice of what to compute from them.
//
//   1 area              L x W, rounded to cents
//   2 perimeter         2 x (L + W), not rounded
//   3 four walls area   H x (2 x (L + W)), rounded to cents
//   4 walls + ceiling   (L x W, rounded) + (H x (2 x (L + W)), rounded)
//   5 volume            (H x L) x W, rounded to cents
//   blank               none: the quantity stays as it was
#include "estimate/line_values.h"
#include "ui/color_scheme.h"
#include "ui/console.h"
#include "ui/entry.h"

namespace cw::estimate {

// The calculator's result for `choice` ('1'-'5'); `unchanged` for a blank
// or any other choice.
double calculated_quantity(char choice, double length, double width, double height, double unchanged);

// Shows the calculator in rows 11-18, columns 2-40, lets the user edit the
// measurements and the choice (one of 1-5 or blank), and shows the result.
// Returns the result (QQTY, 0.00 for a blank choice); when adding, the
// line's quantity becomes it, when editing the quantity stays.
double run_calculator(ui::Console& console, const ui::ColorScheme& colors, ui::EntrySettings& entry, LineValues& line,
            bool adding);

}  // namespace cw::estimate
