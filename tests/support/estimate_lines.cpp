/*
 * Builds one record draft per test line from the table's own layout and name, fills it by field
 * name, texts first and then numbers, and appends it. The first set or append that fails ends the
 * call with its status, so the lines before it stay in the table and the later ones are not tried.
 */
#include "tests/support/estimate_lines.h"

#include "data/record.h"

namespace cw::testing {

data::Status append_lines(data::Table& table, const std::vector<TestLine>& lines) {
  for (const TestLine& l : lines) {
    data::RecordDraft d = data::RecordDraft::blank(table.layout(), table.name());
    // The list holds pointers to the texts, so it copies no strings; they stay valid because l
    // refers into the caller's vector.
    for (const auto& [field, text] : {std::pair<const char*, const std::string*>{"PHASE", &l.phase},
                                      {"PHASEDESC", &l.phasedesc},
                                      {"COSTCODE", &l.costcode},
                                      {"TRADE", &l.trade},
                                      {"DESCRIPT", &l.descript},
                                      {"UNIT", &l.unit},
                                      {"COMPUTE", &l.compute},
                                      {"NOTES", &l.notes}})
      CW_RETURN_IF_ERROR(d.set(field, *text));
    for (const auto& [field, value] : {std::pair<const char*, double>{"QTY", l.qty},
                                       {"UNITCOST", l.unitcost},
                                       {"DEPREC", l.deprec},
                                       {"LENGTH", l.length},
                                       {"WIDTH", l.width},
                                       {"HEIGHT", l.height}})
      CW_RETURN_IF_ERROR(d.set(field, value));
    CW_RETURN_IF_ERROR(table.append_copy(d.record()));
  }
  return data::Status::Ok();
}

}  // namespace cw::testing
