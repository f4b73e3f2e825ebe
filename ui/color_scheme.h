#pragma once
// The program's colour scheme: one colour string per use, with a value for
// colour displays and one for monochrome displays.
#include <string>

namespace cw::ui {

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

}  // namespace cw::ui
