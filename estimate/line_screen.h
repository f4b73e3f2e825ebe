#pragma once
// What the line browser, its delete display and the line form share on the
// screen: the browser's colour pair, the three frames of a line with their
// labels, and where each value of a line stands in them.
//
//   frame 1  rows 3-5,   columns 12-68   phase (4, 22), phase description (4, 41)
//   frame 2  rows 7-9,   columns 2-77    cost code (8, 13), trade (8, 25), description (8, 36)
//   frame 3  rows 11-18, columns 42-77   quantity (12, 53), unit (12, 70), unit cost (13, 64),
//                                        depreciation % (14, 70), the three amounts (15-17, 63)
//            rows 20-22, columns 2-77    notes (21, 11)
#include <string>

#include "ui/color.h"
#include "estimate/line_values.h"
#include "ui/color_scheme.h"
#include "ui/console.h"

namespace cw::estimate {

// SAYCOLOR + "," + GETCOLOR of the line browser: bright white on blue (on
// black on a monochrome display), the highlight in inverse.
const ui::ColorSetting& line_browse_colors(bool is_color);

// ESTHEADS1, ESTHEADS2, ESTHEADS3: the frames in the current colour, the
// labels in the panel colour. The first also puts its hint on row 24.
void draw_phase_frame(ui::Console& console, const ui::ColorScheme& colors);
void draw_code_frame(ui::Console& console, const ui::ColorScheme& colors);
void draw_quantity_frames(ui::Console& console, const ui::ColorScheme& colors);

// The values of a line at their places, in the current colour: phase and
// its description; cost code, trade and description; quantity, unit, unit
// cost, depreciation with its "%", the three amounts and the notes.
void show_phase(ui::Screen& screen, const LineValues& line);
void show_code(ui::Screen& screen, const LineValues& line);
void show_quantities(ui::Screen& screen, const LineValues& line);
// The three amounts of the line alone (the form shows them after the
// quantity step).
void show_amounts(ui::Screen& screen, double qty, double unitcost, double deprec);
void show_notes(ui::Screen& screen, const LineValues& line);

// The text cursor for field entry: shown with the usual underline shape,
// and hidden again.
void show_cursor(ui::Screen& screen);
void hide_cursor(ui::Screen& screen);

}  // namespace cw::estimate
