#pragma once
// Everything one run of the program works with: the console, the clock, the
// data engine, the program-wide state, the entry settings and the modules
// behind the menu entries.
#include <functional>
#include <memory>

#include "app/app_state.h"
#include "ui/key_legends.h"
#include "base/clock.h"
#include "data/work_areas.h"
#include "ui/console.h"
#include "ui/dialogs.h"
#include "ui/entry.h"

namespace cw::app {

struct Program;
using Module = std::function<void(Program&)>;

// The modules behind the menu entries. An entry whose module is not set
// shows nothing and returns to the menu.
struct Modules {
  Module manitem;  // browse-and-act driver of the master tables
  Module manest;   // estimate line browser
  Module append;   // copy between estimate files
  Module prsum;    // estimate summary report
  Module prtab;    // estimate detail report
  Module prid;     // identification listing
  Module prcodes;  // standard cost code listing
};

struct Program {
  Program(ui::Console& console, const Clock& clock, data::WorkAreas& data)
      : console(console), clock(clock), data(data) {
    entry.clock = &clock;
  }

  ui::Console& console;
  const Clock& clock;
  data::WorkAreas& data;
  AppState state;
  ui::EntrySettings entry;
  ui::WaitBoxState waitbox;
  ui::FormRegistry forms;
  Modules modules;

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
