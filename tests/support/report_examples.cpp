#include "tests/support/report_examples.h"

#include <string>

#include "base/date.h"
#include "data/layouts.h"

namespace cw::testing {

namespace {

struct ExampleLine {
  const char* costcode;
  const char* descript;
  double qty;
  const char* unit;
  double unitcost, deprec;
};

}  // namespace

data::Status add_worked_example(data::WorkAreas& areas) {
  const int selected = areas.selected();
  CW_RETURN_IF_ERROR(areas.select(6));
  CW_RETURN_IF_ERROR(areas.use("ES_IDENT", "Es_estx"));
  data::Table& reg = *areas.current();
  CW_RETURN_IF_ERROR(reg.append_blank());
  CW_RETURN_IF_ERROR(reg.replace("EST_NO", "00123"));
  CW_RETURN_IF_ERROR(reg.replace("INSDATE", Date{2026, 12, 1}));
  CW_RETURN_IF_ERROR(reg.replace("ADJUSTER", "J. ADJUSTER"));
  CW_RETURN_IF_ERROR(reg.replace("CLAIMREP", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  CW_RETURN_IF_ERROR(reg.replace("DESCRIPT", "WATER DAMAGE"));
  CW_RETURN_IF_ERROR(reg.replace("POLICY", "P-77"));
  CW_RETURN_IF_ERROR(reg.replace("INSDPHONE", "(555)123-4567"));
  CW_RETURN_IF_ERROR(reg.replace("OVERHEAD", 8.0));
  CW_RETURN_IF_ERROR(reg.replace("PROFIT", 5.0));
  CW_RETURN_IF_ERROR(reg.replace("DEDUCT", 100.0));
  CW_RETURN_IF_ERROR(areas.close());

  CW_RETURN_IF_ERROR(data::create_estimate_files(areas, "00123"));
  CW_RETURN_IF_ERROR(areas.select(6));
  CW_RETURN_IF_ERROR(areas.use("00123", "00123"));
  data::Table& lines = *areas.current();
  for (const ExampleLine& l : {ExampleLine{"C001", "FLOOR TILE", 10, "SF", 3.35, 10},
                               ExampleLine{"C002", "LABOUR", 1, "EA", 100.00, 0}}) {
    CW_RETURN_IF_ERROR(lines.append_blank());
    CW_RETURN_IF_ERROR(lines.replace("PHASE", "01"));
    CW_RETURN_IF_ERROR(lines.replace("PHASEDESC", "KITCHEN"));
    CW_RETURN_IF_ERROR(lines.replace("COSTCODE", l.costcode));
    CW_RETURN_IF_ERROR(lines.replace("DESCRIPT", l.descript));
    CW_RETURN_IF_ERROR(lines.replace("QTY", l.qty));
    CW_RETURN_IF_ERROR(lines.replace("UNIT", l.unit));
    CW_RETURN_IF_ERROR(lines.replace("UNITCOST", l.unitcost));
    CW_RETURN_IF_ERROR(lines.replace("DEPREC", l.deprec));
  }
  CW_RETURN_IF_ERROR(areas.close());
  return areas.select(selected);
}

}  // namespace cw::testing
