#pragma once
// What every module works with: the console, the clock, the tables, the
// colour scheme and the run-wide settings of field entry and of the wait
// box. The composition root in app/ builds one for the run and hands it to
// each module together with the state slices that module uses.
#include "base/clock.h"
#include "data/work_areas.h"
#include "ui/color_scheme.h"
#include "ui/console.h"
#include "ui/dialogs.h"
#include "ui/entry.h"

namespace cw::maint {

struct ModuleEnv {
  ui::Console& console;
  const Clock& clock;
  data::WorkAreas& data;
  const ui::ColorScheme& colors;
  ui::EntrySettings& entry;
  ui::WaitBoxState& waitbox;

  ui::Screen& screen() { return console.screen(); }
};

}  // namespace cw::maint
