#pragma once
// The two listings of master data, always on the printer:
//
// - the estimate identification listing (PRID): one seven-row block per
//   estimate of the register, in estimate number order, eight blocks a
//   page; an empty register shows "No records found!" and prints nothing;
// - the standard cost code listing (PRCODES): column headings and one row
//   per cost code, in cost code order, up to 52 rows a page; an empty table
//   prints one page of headings.
//
// Each writes its title on row 0, checks the printer (the "Printer Error"
// box; Esc returns without printing) and closes all tables before it
// returns.
#include "reports/report_context.h"

namespace cw::reports {

void print_ident_listing(ReportContext& r);
void print_code_listing(ReportContext& r);

}  // namespace cw::reports
