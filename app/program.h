#pragma once
// Everything one run of the program works with: the devices and the data
// engine, the run-wide settings of entry and of the wait box, and one state
// slice per layer. The composition root (menu_actions.cpp) hands each module
// exactly the slices it uses.
#include "app/app_state.h"
#include "base/clock.h"
#include "schema/module_params.h"
#include "schema/settings.h"
#include "data/work_areas.h"
#include "estimate/carry_over.h"
#include "maint/current_estimate.h"
#include "maint/module_env.h"
#include "reports/print_channel.h"
#include "reports/print_device.h"
#include "reports/report_state.h"
#include "ui/color_scheme.h"
#include "ui/console.h"
#include "ui/dialogs.h"
#include "ui/entry.h"

namespace cw::app {

struct Program {
  Program(ui::Console& console, const Clock& clock, data::WorkAreas& data, reports::PrintDevice& printer)
      : console(console),
        clock(clock),
        data(data),
        env{console, clock, data, colors, entry, waitbox},
        print_channel(console, printer) {
    entry.clock = &clock;
    entry.messages = &colors;  // refused values say why in the message row
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  ui::Console& console;
  const Clock& clock;
  data::WorkAreas& data;
  ui::ColorScheme colors;
  ui::EntrySettings entry;
  ui::WaitBoxState waitbox;
  maint::ModuleEnv env;  // the above, as every module receives them

  // The state slices, each defined by the layer that owns it.
  data::ModuleParams params;         // the module being run and its parameter block
  data::Settings settings;           // OWNER.MEM
  bool settings_loaded = false;
  maint::CurrentEstimate estimate;   // ESTNUMB, EDESCRIPT
  estimate::CarryOver carry_over;    // LASTPHASE.., XTRADE..
  reports::ReportState report;       // TDATE, TOFILE, TEXTFILE
  reports::PrintChannel print_channel;  // to the printer or a text file; its row, column and PAGE
  int lookup_key = ui::key::kF9;        // LOOKKEY: the look-up key of the line form

  AppState state;  // the shell's own: menu positions

  ui::Screen& screen() { return console.screen(); }
};

// The program: start-up, then the menu loop until Quit. Returns when the
// user quits; cw::ProgramEnd and cw::FatalError pass through to the caller.
void appmain(Program& p);

// The steps of the run, for tests that drive one part.
void startup(Program& p);
// One pass of the menu loop; false once Quit was chosen.
bool menu_pass(Program& p);
void quit(Program& p);

}  // namespace cw::app
