#pragma once
// The reports' run-wide state: today's date as the user confirmed it at
// start-up (printed in every page header) and where the next report goes.
// The print channel keeps its own row, column and page while a report runs.
#include <string>

#include "base/date.h"

namespace cw::reports {

struct ReportState {
  Date today;              // TDATE
  bool to_file = false;    // TOFILE: false again after every report
  std::string text_file;   // TEXTFILE: the name last typed in the file name dialog (upper case, 8 wide)
};

}  // namespace cw::reports
