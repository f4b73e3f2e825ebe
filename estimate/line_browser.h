#pragma once
// The line browser of one estimate ("Build estimate"): its lines in a
// full-width box in phase and cost-code order, with single-letter actions.
//
//   Enter  the highlight moves to the next line
//   A, E   add a line, edit the highlighted one (the line form, over a
//          saved screen)
//   D      delete the highlighted line, after showing it in the line
//          frames and asking "Confirm deletion"; the table is packed
//   R      replicate the highlighted line: a copy with the same key
//   P      copy lines in from another estimate (estimate/append.h)
//   T      the current totals of the estimate
//   Esc    back to the menu
// Letters count in either case. Each action gives back the screen it
// covered.
#include "schema/module_params.h"
#include "data/table.h"
#include "estimate/carry_over.h"
#include "maint/current_estimate.h"
#include "maint/module_env.h"
#include "ui/browse.h"

namespace cw::estimate {

// MANEST: opens the estimate named by params.cur_base with its index in work
// area 1, browses it until Esc, then closes all tables and puts the cursor
// back as it was. `params` holds the box and the browse row of the
// estimate lines.
void run_line_browser(maint::ModuleEnv& env, const data::ModuleParams& params,
                      const maint::CurrentEstimate& estimate, CarryOver& carry, int lookup_key);

// TOTALUP: the box of the current totals over every line of `lines`
// (each line's amounts rounded to cents, then summed), until a key is
// pressed. The table's current line and the screen under the box
// are as they were.
void show_totals(ui::Console& console, const ui::ColorScheme& colors, data::Table& lines);

}  // namespace cw::estimate
