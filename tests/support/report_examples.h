#pragma once
// Estimates for the report tests, built through the data layer in any data
// location (in memory for the unit tests, a real folder for the end-to-end
// tests), so that both print the same report bytes.
#include "data/status.h"
#include "data/work_areas.h"

namespace cw::testing {

// Estimate 00123 and its register record: one phase (KITCHEN) of two
// lines, 10 x 3.35 at 10 % and 1 x 100.00; 8 % overhead, 5 % profit and a
// deductible of 100.00. Its summary, with "ACME ADJUSTERS" and "MAIN
// OFFICE" as the header lines and 12/22/26 as today, is
// tests/reports/golden/summary_00123.prn. The master tables must exist.
data::Status add_worked_example(data::WorkAreas& areas);

}  // namespace cw::testing
