/*
 * Copies the fourteen values of an estimate line between a table record and the working values of
 * the screens. Reading takes them out of a record; writing sets them in a blank draft that goes to
 * the table as a whole. A field added to one direction must be added to the other as well, or the
 * draft will hold it blank.
 */
#include "estimate/line_values.h"

#include "schema/layouts.h"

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

data::Status fill_draft(const LineValues& v, data::RecordDraft& d) {
  // The first field that is refused ends the function, with the fields before it already set. The
  // draft is complete only when the status is ok.
  CW_RETURN_IF_ERROR(d.set("PHASE", v.phase));
  CW_RETURN_IF_ERROR(d.set("PHASEDESC", v.phase_desc));
  CW_RETURN_IF_ERROR(d.set("COSTCODE", v.costcode));
  CW_RETURN_IF_ERROR(d.set("TRADE", v.trade));
  CW_RETURN_IF_ERROR(d.set("DESCRIPT", v.descript));
  CW_RETURN_IF_ERROR(d.set("LENGTH", v.length));
  CW_RETURN_IF_ERROR(d.set("WIDTH", v.width));
  CW_RETURN_IF_ERROR(d.set("HEIGHT", v.height));
  CW_RETURN_IF_ERROR(d.set("COMPUTE", v.compute));
  CW_RETURN_IF_ERROR(d.set("QTY", v.qty));
  CW_RETURN_IF_ERROR(d.set("UNIT", v.unit));
  CW_RETURN_IF_ERROR(d.set("UNITCOST", v.unitcost));
  CW_RETURN_IF_ERROR(d.set("DEPREC", v.deprec));
  return d.set("NOTES", v.notes);
}

// The draft is returned even when a value was refused, so the caller must look at the status
// before using it.
data::RecordDraft line_draft(const LineValues& line, data::Status* status) {
  data::RecordDraft draft = data::RecordDraft::blank(data::estimate_layout());
  *status = fill_draft(line, draft);
  return draft;
}

data::Status append_line(data::Table& table, const LineValues& line) {
  data::Status st;
  const data::RecordDraft draft = line_draft(line, &st);
  // Checked before the append, so a refused value leaves the table as it was.
  CW_RETURN_IF_ERROR(st);
  return table.append_copy(draft.record());
}

}  // namespace cw::estimate
