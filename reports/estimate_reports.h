#pragma once
// The two reports of the current estimate, each on the printer or in a text
// file as the user chooses in the print options dialog:
//
// - the estimate summary (PRSUM): the claim identification, one row per
//   phase with its replacement cost, depreciation and ACV, then the grand
//   totals, overhead, profit, deductible and net estimate total (the figures
//   of figures/estimate_totals.h);
// - the estimate detail report (PRTAB): the claim identification, then per
//   phase a heading with the room measurements, column headings, every line
//   (with its cost code when the settings ask for it) and the phase totals,
//   and at the end the estimate totals.
//
// Both open the estimate's lines in work area 2 and the estimate register
// in work area 5 (a missing register record prints a blank identification
// with no overhead, profit or deductible), and close all tables before they
// return. An estimate without lines shows "No records found!" before
// anything is printed. The destination is asked anew for every report.
// Each reads its lines once, in index order, in memory that does not grow
// with the estimate.
#include "maint/current_estimate.h"
#include "reports/report_context.h"

namespace cw::reports {

void print_estimate_summary(ReportContext& r, const maint::CurrentEstimate& estimate);
void print_estimate_detail(ReportContext& r, const maint::CurrentEstimate& estimate);

}  // namespace cw::reports
