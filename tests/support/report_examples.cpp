/*
 * Adds one fixed estimate through the data layer: first its record in the register, then its own
 * files with two detail lines. Work area 6 holds the two tables in turn, each closed after use,
 * and the caller's selected area is chosen again at the end.
 */
#include "tests/support/report_examples.h"

#include <string>

#include "base/date.h"
#include "schema/layouts.h"
#include "tests/support/estimate_lines.h"

namespace cw::testing {

data::Status add_worked_example(data::WorkAreas& areas) {
  const int selected = areas.selected();
  CW_RETURN_IF_ERROR(areas.select(6));
  CW_RETURN_IF_ERROR(areas.use("ES_IDENT", "Es_estx"));
  data::Table& reg = *areas.current();
  // The replace calls fill the record appended here, so it must come first.
  CW_RETURN_IF_ERROR(reg.append_blank());
  CW_RETURN_IF_ERROR(reg.replace("EST_NO", "00123"));
  CW_RETURN_IF_ERROR(reg.replace("INSDATE", Date{2026, 12, 1}));
  CW_RETURN_IF_ERROR(reg.replace("ADJUSTER", "J. ADJUSTER"));
  CW_RETURN_IF_ERROR(reg.replace("CLAIMREP", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  CW_RETURN_IF_ERROR(reg.replace("DESCRIPT", "WATER DAMAGE"));
  CW_RETURN_IF_ERROR(reg.replace("POLICY", "P-77"));
  CW_RETURN_IF_ERROR(reg.replace("INSDPHONE", "(555)123-4567"));
  // Percentages are whole numbers: 8.0 stands for 8 %.
  CW_RETURN_IF_ERROR(reg.replace("OVERHEAD", 8.0));
  CW_RETURN_IF_ERROR(reg.replace("PROFIT", 5.0));
  CW_RETURN_IF_ERROR(reg.replace("DEDUCT", 100.0));
  CW_RETURN_IF_ERROR(areas.close());

  // The files must exist before the table "00123" can be opened below.
  CW_RETURN_IF_ERROR(data::create_estimate_files(areas, "00123"));
  CW_RETURN_IF_ERROR(areas.select(6));
  CW_RETURN_IF_ERROR(areas.use("00123", "00123"));
  // The first line comes to 10 x 3.35 = 33.50, of which 10 % is 3.35; the second is 100.00 without
  // depreciation.
  CW_RETURN_IF_ERROR(append_lines(
      *areas.current(),
      {{.phase = "01", .phasedesc = "KITCHEN", .costcode = "C001", .descript = "FLOOR TILE", .qty = 10, .unit = "SF",
        .unitcost = 3.35, .deprec = 10},
       {.phase = "01", .phasedesc = "KITCHEN", .costcode = "C002", .descript = "LABOUR", .qty = 1, .unit = "EA",
        .unitcost = 100.00, .deprec = 0}}));
  CW_RETURN_IF_ERROR(areas.close());
  return areas.select(selected);
}

}  // namespace cw::testing
