#pragma once
// The program-wide state of one run: the colour scheme, the module code and
// the current estimate, report counters, carry-over values of the line form,
// the user's settings and the menu positions. One object, created at
// start-up and handed to every module, instead of scattered globals.
#include <optional>
#include <string>

#include "base/date.h"
#include "ui/screen.h"

namespace cw::app {

// The colour scheme, chosen once at start-up by whether the display is a
// colour display.
struct ColorScheme {
  std::string plain;       // the cleared work area
  std::string wincolor;    // the title screen box
  std::string menucolor;   // menu bar, drop-downs, title and message rows
  std::string redonwhite;  // key letters of the key legends
  std::string errcolor;    // error pop-ups and the lookup picker
  std::string delcolor;    // a record shown for deletion
  std::string logocolor;   // the logo box
  std::string panelcolor;  // entry panels

  static ColorScheme for_display(bool is_color);
};

// The user's settings, kept in OWNER.MEM.
struct Settings {
  bool x_hard = true;                     // data in the current directory (else drive B)
  std::string x_comp = std::string(32, ' ');  // company or user name, report row 1
  std::string x_line = std::string(32, ' ');  // second report header line
  bool x_code = false;                    // the detail report prints cost codes
};

struct AppState {
  ColorScheme colors;

  std::string comefrom;  // module code of the menu entry being run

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
