#pragma once
// The program-wide state of one run: the colour scheme, the module code and
// the current estimate, report counters, carry-over values of the line form,
// the user's settings and the menu positions. One object, created at
// start-up and handed to every module, instead of scattered globals.
#include <optional>
#include <string>

#include "base/date.h"
#include "data/module_params.h"
#include "ui/color_scheme.h"
#include "ui/screen.h"

namespace cw::app {

// The user's settings, kept in OWNER.MEM.
struct Settings {
  bool x_hard = true;                     // data in the current directory (else drive B)
  std::string x_comp = std::string(32, ' ');  // company or user name, report row 1
  std::string x_line = std::string(32, ' ');  // second report header line
  bool x_code = false;                    // the detail report prints cost codes
};

struct AppState {
  ui::ColorScheme colors;

  std::string comefrom;  // module code of the menu entry being run
  data::ModuleParams params;  // what the browse modules work on

  // The current estimate, set by the estimate picker.
  std::string estnumb;   // 8 characters
  std::string edescript;

  // Report state.
  int prow = 0;
  int page = 0;
  bool tofile = false;
  Date tdate;  // today's date, as the user confirmed it at start-up

  // Carry-over values of the estimate line form.
  std::string lastphase = std::string(2, ' ');
  std::string lastdesc = std::string(24, ' ');
  double lastlength = 0, lastwidth = 0, lastheight = 0;
  std::string xtrade, xdescript, xunit;
  double xunitcost = 0, xdeprec = 0;

  int lookkey = -8;  // F9

  Settings settings;
  bool settings_loaded = false;

  // Last choice on the menu bar and in the four drop-down menus; no number
  // yet means the first prompt is highlighted.
  std::optional<int> mmenu, basmen, devmen, repmen, utmen;
  ui::SavedRegion mainscr;
  bool onward = true;
};

}  // namespace cw::app
