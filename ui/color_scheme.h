#pragma once
// The program's colour scheme: one colour per use, with a value for colour
// displays and one for monochrome displays, parsed once from the scheme's
// colour strings when the display is known.
#include "ui/color.h"

namespace cw::ui {

// The colour scheme, chosen once at start-up by whether the display is a
// colour display.
struct ColorScheme {
  ColorSetting plain;       // the cleared work area
  ColorSetting wincolor;    // the title screen box
  ColorSetting menucolor;   // menu bar, drop-downs, title and message rows
  ColorSetting redonwhite;  // key letters of the key legends
  ColorSetting errcolor;    // error pop-ups and the lookup picker
  ColorSetting delcolor;    // a record shown for deletion
  ColorSetting logocolor;   // the logo box
  ColorSetting panelcolor;  // entry panels

  static ColorScheme for_display(bool is_color);
};

}  // namespace cw::ui
