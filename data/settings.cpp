/*
 * Fills the four settings from memory variables, handing each lookup the setting's present value
 * as its second argument.
 */
#include "data/settings.h"

namespace cw::data {

void settings_from_variables(const MemVariables& vars, Settings* settings) {
  settings->x_hard = vars.logical("X_HARD", settings->x_hard);
  settings->x_comp = vars.text("X_COMP", settings->x_comp);
  settings->x_line = vars.text("X_LINE", settings->x_line);
  settings->x_code = vars.logical("X_CODE", settings->x_code);
}

}  // namespace cw::data
