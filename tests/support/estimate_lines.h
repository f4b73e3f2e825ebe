#pragma once
// Estimate lines for tests: the fourteen fields of a line, appended to an
// estimate table in one step each. Every field is written (texts blank-
// padded, numbers with their decimals), so a line reads back as given.
#include <string>
#include <vector>

#include "data/status.h"
#include "data/table.h"

namespace cw::testing {

struct TestLine {
  std::string phase = {}, phasedesc = {}, costcode = {}, trade = {}, descript = {};
  double qty = 0;
  std::string unit = {};
  double unitcost = 0, deprec = 0;
  double length = 0, width = 0, height = 0;
  std::string compute = {}, notes = {};
};

// Appends `lines` in order; the table stands on the last one.
data::Status append_lines(data::Table& table, const std::vector<TestLine>& lines);

}  // namespace cw::testing
