#pragma once
// Values the line form carries from one line to the next, for the whole run
// and across estimates: the phase and room of the last line saved, and what
// the last cost code or replicated line supplied.
#include <string>

namespace cw::estimate {

struct CarryOver {
  std::string last_phase = std::string(2, ' ');         // LASTPHASE
  std::string last_phase_desc = std::string(24, ' ');   // LASTDESC
  double last_length = 0, last_width = 0, last_height = 0;  // LASTLENGTH, LASTWIDTH, LASTHEIGHT
  // XTRADE, XDESCRIPT, XUNIT, XUNITCOST, XDEPREC
  std::string trade, description, unit;
  double unit_cost = 0, deprec = 0;
};

}  // namespace cw::estimate
