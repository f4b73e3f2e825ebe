#pragma once
// The browse-and-act driver of the master-data modules (MANITEM): opens the
// module's table with its index in work area 1, shows it in a framed browse
// with the module's key legend, and turns keys into actions on the
// highlighted record — Add and Edit through the module's entry form,
// Delete after a preview and "Confirm deletion", and in the cost code
// browse (legend level 6) also Replicate and Block delete. Every change is
// made to the open table with its index attached and is on disk before the
// browse goes on.
#include <string_view>

#include "schema/module_params.h"
#include "data/work_areas.h"
#include "maint/current_estimate.h"
#include "maint/module_env.h"

namespace cw::maint {

// MANITEM with ITEMBROW and its key handler ACTS. `estimate` is the
// current estimate: deleting it leaves no current estimate, and a new
// description saved for it is taken over.
void run_master_browse(ModuleEnv& env, const data::ModuleParams& params, CurrentEstimate& estimate);

// DUP_ENTRY: true when the index of the selected work area holds the key
// `testitem` (TESTITEM); the selected area, its current record and the
// screen cursor are the same afterwards.
bool key_in_index(data::WorkAreas& data, ui::Screen& screen, std::string_view testitem);
// The duplicate test of a new estimate number. The number names the
// estimate's files, and file names are found without regard to letter
// case: a number that differs from one in the register only in case is
// taken as well (as key_in_index, for every such spelling).
bool estimate_number_taken(data::WorkAreas& data, ui::Screen& screen, std::string_view number);

}  // namespace cw::maint
