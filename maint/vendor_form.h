#pragma once
// The vendor form: company, identification number, products, address,
// contacts, phones, remarks and a three-line contact history of one vendor
// (VENDMAINT), its frame and labels (VENDHEADS) and the stored values at
// the places of the entries (VENDSAYS, the preview of a deletion).
#include "data/table.h"
#include "maint/master_form.h"
#include "maint/module_env.h"

namespace cw::maint {

// VENDMAINT. Works on the current record of the vendors open in work area
// 1; writes only on Ctrl-W. Returns true when a record was written.
bool edit_vendor(ModuleEnv& env, const FormCall& call);

void vendheads(ModuleEnv& env);
void vendsays(ui::Screen& screen, const data::Table& table);

}  // namespace cw::maint
