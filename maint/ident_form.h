#pragma once
// The estimate identification form: the claim identification of one
// estimate on a full-screen form (IDMAINT), its frame and labels (IDHEADS)
// and the stored values at the places of the entries (IDSAYS, the preview
// of a deletion). Saving a new identification creates the estimate's line
// table and index first.
#include "data/table.h"
#include "maint/master_form.h"
#include "maint/module_env.h"

namespace cw::maint {

// IDMAINT. Works on the current record of the register open in work area
// 1; writes only on Ctrl-W. Returns true when a record was written.
bool edit_identification(ModuleEnv& env, const FormCall& call);

// IDHEADS: the frame, the separator lines and the labels.
void idheads(ModuleEnv& env);
// IDSAYS: every field of the current record at the place of its entry.
void idsays(ui::Screen& screen, const data::Table& table);

}  // namespace cw::maint
