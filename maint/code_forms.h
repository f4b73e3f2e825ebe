#pragma once
// The trade form (TRMAINT) and the standard cost code form (CODEMAINT):
// one-line boxes laid over the highlighted row of the browse, captions on
// the top frame line, entries on the middle line at the columns where the
// deletion preview shows the record.
#include "data/table.h"
#include "maint/master_form.h"
#include "maint/module_env.h"

namespace cw::maint {

// Each works on the current record of the table open in work area 1 and
// writes only on Ctrl-W; returns true when a record was written.
bool edit_trade(ModuleEnv& env, const FormCall& call);      // TRMAINT
bool edit_cost_code(ModuleEnv& env, const FormCall& call);  // CODEMAINT

// The deletion previews: the box over row `cur_row` with the record's
// values where the form has its entries.
void trade_says(ModuleEnv& env, int cur_row, const data::Table& table);
void costcode_says(ModuleEnv& env, int cur_row, const data::Table& table);

}  // namespace cw::maint
