#pragma once
// The title screen shown at start-up and the logo box of the main screen.
#include "ui/color_scheme.h"
#include "ui/console.h"

namespace cw::app {

// TITSHARE. Draws the title screen in the current colour, exploding out of its centre,
// and returns without waiting.
void show_title_screen(ui::Console& console);

// The logo box at rows 16-22, columns 0-10: a single-line frame around the
// block letters C and W and the program's short name.
void draw_logo(ui::Screen& screen, const ui::ColorScheme& colors);

}  // namespace cw::app
