/*
 * Builds the scheme from literal colour strings, in the member order of ColorScheme; a string
 * without a comma leaves that entry's enhanced colour unset.
 */
#include "ui/color_scheme.h"

namespace cw::ui {

ColorScheme ColorScheme::for_display(bool is_color) {
  auto c = [](const char* text) { return color_setting(text); };
  if (is_color) {
    return ColorScheme{c("w+/n,n/w"), c("W+/B,W+/R"), c("N/W,W+/R"), c("R/W"),
                       c("+w/r,n/w"), c("+w/r"),      c("+r/n"),     c("W+/BG,W+/R")};
  }
  return ColorScheme{c("w+/n,n/w"), c("W/N,N/W"), c("N/W,W/N"), c("+W/N"),
                     c("+w/n,n/w"), c("+w/n"),    c("w/n"),     c("W/N,N/W")};
}

}  // namespace cw::ui
