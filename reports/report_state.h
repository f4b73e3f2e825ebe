#pragma once
// The reports' run-wide state: today's date as the user confirmed it at
// start-up (printed in every page header). Where a report goes is asked for
// each report (reports/print_destination.h); the print channel keeps its
// own row, column and page while a report runs.

#include "base/date.h"

namespace cw::reports {

struct ReportState {
  Date today;  // TDATE
};

}  // namespace cw::reports
