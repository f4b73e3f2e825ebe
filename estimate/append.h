#pragma once
// Copying the lines of one estimate whose phase lies in a range into
// another (APPEND), so that rooms or work phases priced once can be reused.
// Two callers, told apart by the module:
//   the estimate lines  key P of the line browser: the user picks the
//                       source; the target is the estimate being browsed,
//                       open in the selected work area
//   else                Development -> Append file: the user picks the
//                       source and the target
// Then the phase range: lines with From <= PHASE <= Thru (two-character
// texts compared by character codes) are appended in the source's stored
// order, every field copied by name; the target's index orders them. Esc in
// a picker or in the range, or a blank From or Thru, copies nothing.
// Picking the target itself as the source copies each matching line once.
#include "schema/module_params.h"
#include "maint/module_env.h"

namespace cw::estimate {

// The whole screen, the colour and the selected work area are as they were
// afterwards. From Append file every table is closed at the end; from the
// line browser the estimate register stays open in work area 5 until the
// browser closes all.
void append_from_estimate(maint::ModuleEnv& env, const data::ModuleParams& params);

// The copy itself: the lines of estimate `source` with a phase in
// [from, thru] appended to the table of the selected work area.
data::Status copy_phase_range(data::WorkAreas& data, const std::string& source, const std::string& from,
                           const std::string& thru);

}  // namespace cw::estimate
