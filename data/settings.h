#pragma once
// The user's settings, kept in OWNER.MEM: where the data lives, the two
// company lines at the top of every report, and whether the detail report
// prints cost codes. The setup dialog writes them; start-up restores them;
// the reports read them.
#include <string>

namespace cw::data {

struct Settings {
  bool x_hard = true;                         // X_HARD: data in the current directory (else drive B)
  std::string x_comp = std::string(32, ' ');  // X_COMP: company or user name, report row 1
  std::string x_line = std::string(32, ' ');  // X_LINE: second report header line
  bool x_code = false;                        // X_CODE: the detail report prints cost codes
};

}  // namespace cw::data
