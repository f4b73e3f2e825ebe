#include "ui/color_scheme.h"

namespace cw::ui {

ColorScheme ColorScheme::for_display(bool is_color) {
  if (is_color) {
    return ColorScheme{"w+/n,n/w", "W+/B,W+/R", "N/W,W+/R", "R/W",
                       "+w/r,n/w", "+w/r",      "+r/n",     "W+/BG,W+/R"};
  }
  return ColorScheme{"w+/n,n/w", "W/N,N/W", "N/W,W/N", "+W/N",
                     "+w/n,n/w", "+w/n",    "w/n",     "W/N,N/W"};
}

}  // namespace cw::ui
