#pragma once
// The key legends of the browse screens on row 24, and the two form runners
// that show an entry form over a saved screen and give the screen back.
#include <functional>
#include <string>

#include "ui/color_scheme.h"
#include "ui/screen.h"

namespace cw::ui {

// LISTMENU5. Legend of the master-data browsers: Add, Edit, Delete, <Esc> to exit.
void master_browse_legend(Screen& screen, const ColorScheme& colors);
// LISTMENU6. Legend of the cost code browser: adds Replicate and Block/delete.
void cost_code_browse_legend(Screen& screen, const ColorScheme& colors);
// LISTMENU7. Legend of the estimate line browser: adds aPpend and Totals.
void line_browse_legend(Screen& screen, const ColorScheme& colors);
// The legend of a module's menu number (MENUNO of its parameters): 5, 6 or
// 7 as above; false when there is no legend of that number.
bool legend_by_number(int legend_level, Screen& screen, const ColorScheme& colors);

// An entry form: shows its fields, reads them and writes what the user
// confirmed.
using EntryFormProc = std::function<void()>;

// NEWSTATUS. Saves rows 1-24, shows the Ctrl-W / Esc legend, sets the colour
// to inverse, runs the form and restores rows 1-24. The colour is left as
// the form set it.
void run_form_with_save_legend(Screen& screen, const ColorScheme& colors, const EntryFormProc& form);
// NEWSTATUS2. The same with a bare pattern row and without the inverse
// colour (the line form shows its own legends step by step).
void run_form_over_pattern_row(Screen& screen, const ColorScheme& colors, const EntryFormProc& form);

}  // namespace cw::ui
