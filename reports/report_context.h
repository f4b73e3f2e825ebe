#pragma once
// What every report works with: the module environment (console, tables,
// colours, entry settings, wait box), the user's settings (the company
// lines, whether the detail report prints cost codes), the reports' run
// state and the print channel. The composition root builds one per report
// run from the program's slices.
#include "schema/settings.h"
#include "maint/module_env.h"
#include "reports/print_channel.h"
#include "reports/report_state.h"

namespace cw::reports {

struct ReportContext {
  maint::ModuleEnv& env;
  const data::Settings& settings;
  ReportState& state;
  PrintChannel& channel;
};

}  // namespace cw::reports
