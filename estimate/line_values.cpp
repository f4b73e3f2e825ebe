#include "estimate/line_values.h"

#include "base/text.h"
#include "data/layouts.h"

namespace cw::estimate {

LineValues read_line(const data::Record& r) {
  LineValues v;
  v.phase = r.text("PHASE");
  v.phase_desc = r.text("PHASEDESC");
  v.costcode = r.text("COSTCODE");
  v.trade = r.text("TRADE");
  v.descript = r.text("DESCRIPT");
  v.length = r.number("LENGTH");
  v.width = r.number("WIDTH");
  v.height = r.number("HEIGHT");
  v.compute = r.text("COMPUTE");
  v.qty = r.number("QTY");
  v.unit = r.text("UNIT");
  v.unitcost = r.number("UNITCOST");
  v.deprec = r.number("DEPREC");
  v.notes = r.text("NOTES");
  return v;
}

namespace {

// The line as a record of the standard estimate layout; the table copies
// its fields by name into its own layout.
data::Status line_record(const LineValues& v, std::string* bytes) {
  const data::TableLayout& layout = data::estimate_layout();
  *bytes = layout.blank_record();
  auto put = [&](const char* name, const std::string& stored) {
    const int i = layout.find(name);
    bytes->replace(static_cast<size_t>(layout.offset(i)), stored.size(), stored);
  };
  auto text = [&](const char* name, const std::string& value) {
    put(name, fit_text(value, static_cast<size_t>(layout.field(layout.find(name)).width)));
  };
  auto number = [&](const char* name, double value) -> data::Status {
    std::string stored;
    CW_RETURN_IF_ERROR(data::format_number_field(value, layout.field(layout.find(name)), &stored));
    put(name, stored);
    return data::Status::Ok();
  };
  text("PHASE", v.phase);
  text("PHASEDESC", v.phase_desc);
  text("COSTCODE", v.costcode);
  text("TRADE", v.trade);
  text("DESCRIPT", v.descript);
  CW_RETURN_IF_ERROR(number("LENGTH", v.length));
  CW_RETURN_IF_ERROR(number("WIDTH", v.width));
  CW_RETURN_IF_ERROR(number("HEIGHT", v.height));
  text("COMPUTE", v.compute);
  CW_RETURN_IF_ERROR(number("QTY", v.qty));
  text("UNIT", v.unit);
  CW_RETURN_IF_ERROR(number("UNITCOST", v.unitcost));
  CW_RETURN_IF_ERROR(number("DEPREC", v.deprec));
  text("NOTES", v.notes);
  return data::Status::Ok();
}

}  // namespace

data::Status append_line(data::Table& table, const LineValues& line) {
  std::string bytes;
  CW_RETURN_IF_ERROR(line_record(line, &bytes));
  return table.append_copy(data::Record(data::estimate_layout(), bytes));
}

data::Status rewrite_line(data::Table& table, const LineValues& line) {
  std::string bytes;
  CW_RETURN_IF_ERROR(line_record(line, &bytes));
  return table.replace_from(data::Record(data::estimate_layout(), bytes));
}

}  // namespace cw::estimate
