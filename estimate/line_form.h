#pragma once
// The line entry form (ESTMAINT): one estimate line added or edited in
// steps, in the three line frames.
//
//   phase step       phase and phase description
//   cost code step   adding: the cost code, with F9 for the cost code pick
//                    list (GETCODE); trade, description, unit and unit cost
//                    then come from the standard cost code
//                    editing: the cost code is edited with the next step,
//                    and the standard cost codes are not consulted
//   trade step       trade and description
//   calculator       measurements and choice (estimate/calculator.h)
//   quantity step    quantity, unit, unit cost, depreciation; then the
//                    three amounts are shown
//   notes step       notes
//
// The line is written at the end, all fields at once, unless Esc ended the
// phase step, the cost code step when adding, or the notes step; Esc in any
// other step ends only that step, the field being edited getting back its
// value. When adding, the phase, its description and the measurements start
// from the last line saved (also in another estimate) and are carried on.
#include "data/table.h"
#include "estimate/carry_over.h"
#include "estimate/line_values.h"
#include "maint/module_env.h"

namespace cw::estimate {

enum class LineMode { kAdd, kEdit };  // MODE "A", "E"

// ESTMAINT over the current line of `lines` (the estimate open in work area
// 1). Editing past the end (an estimate without lines) shows a blank form
// and writes nothing. A line the table cannot take is reported and not
// carried over. Ends in the line browser's colours.
void edit_line(maint::ModuleEnv& env, data::Table& lines, LineMode mode, CarryOver& carry, int lookup_key);

// GETCODE: the cost code of a new line, with `lookup_key` bound to the cost
// code pick list. Opens the standard cost codes in work area 5 (left open)
// and sets the trade, description, unit and unit cost in `carry` from the
// code entered (blank or zero for a code that is not there). Returns the
// key that ended the entry (27 for Esc).
int read_cost_code(maint::ModuleEnv& env, LineValues& line, CarryOver& carry, int lookup_key);

}  // namespace cw::estimate
