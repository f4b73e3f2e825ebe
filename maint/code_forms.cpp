/*
 * Shows and edits one trade or cost code record in a box three rows high. The edit functions copy
 * the current record, or blanks when adding, into locals, let the entries change those, and give
 * save_form a function that puts them into a draft. The previews read the table directly and write
 * at the columns the entries use, so a column moved in one must be moved in the other.
 */
#include "maint/code_forms.h"

#include <string>

#include "ui/boxes.h"
#include "ui/picture.h"

namespace cw::maint {

namespace {

constexpr const char* kUpper = "@!";
// Nine columns: starting at 67 the amount ends at 75, inside the right frame at 77.
constexpr const char* kUnitCostPicture = "999999.99";

// The frame takes the rows above and below cur_row: for row 10 it covers 9 to 11 and the values go
// on 10.
void one_line_box(ModuleEnv& env, int cur_row, int left, int right) {
  ui::exploding_box(env.console, cur_row - 1, left, cur_row + 1, right,
                    {.frame = ui::Frame::kDoubleSides, .shadow = true});
}

void trade_box(ModuleEnv& env, int r) {
  one_line_box(env, r, 15, 63);
  env.screen().write(r - 1, 20, "(trade)");
  env.screen().write(r - 1, 34, "(description)");
}

void costcode_box(ModuleEnv& env, int r) {
  one_line_box(env, r, 2, 77);
  ui::Screen& s = env.screen();
  s.write(r - 1, 3, "(code)");
  s.write(r - 1, 9, "(trade)");
  s.write(r - 1, 24, "(description)");
  s.write(r - 1, 58, "(unit)");
  s.write(r - 1, 66, "(unit cost)");
}

// While adding, the highlighted record is not read, so none of its values reach the new one.
std::string blank_or(const FormCall& call, const data::Table& t, const char* field, size_t width) {
  return call.adding ? std::string(width, ' ') : t.text(field);
}

}  // namespace

void trade_says(ModuleEnv& env, int r, const data::Table& t) {
  one_line_box(env, r, 15, 63);
  env.screen().write(r, 21, ui::upper_cp437(t.text("TRADE")));
  env.screen().write(r, 27, ui::upper_cp437(t.text("TRDESC")));
}

void costcode_says(ModuleEnv& env, int r, const data::Table& t) {
  one_line_box(env, r, 2, 77);
  ui::Screen& s = env.screen();
  // Of the texts only the unit is raised to upper case here; the others appear as stored.
  s.write(r, 4, t.text("COSTCODE"));
  s.write(r, 11, t.text("TRADE"));
  s.write(r, 17, t.text("DESCRIPT"));
  s.write(r, 60, ui::upper_cp437(t.text("UNIT")));
  s.write(r, 67, ui::format_number(t.number("UNITCOST"), kUnitCostPicture));
}

bool edit_trade(ModuleEnv& env, const FormCall& call) {
  data::Table& table = *env.data.current();
  std::string mtrade = blank_or(call, table, "TRADE", 2);
  std::string mtrdesc = blank_or(call, table, "TRDESC", 30);
  trade_box(env, call.cur_row);
  const int xkey = read_until_saved_or_left(env, [&](ui::Entry& e) {
    e.field(call.cur_row, 21, "MTRADE", mtrade, kUpper);
    e.field(call.cur_row, 27, "MTRDESC", mtrdesc, kUpper);
  });
  // Any other key drops the locals, and the table has not been touched.
  if (xkey != ui::key::kCtrlW) return false;
  return save_form(env, table, call.adding, [&](data::RecordDraft& draft) {
    data::Status st = draft.set("TRADE", mtrade);
    if (st.ok()) st = draft.set("TRDESC", mtrdesc);
    return st;
  });
}

bool edit_cost_code(ModuleEnv& env, const FormCall& call) {
  data::Table& table = *env.data.current();
  std::string mcostcode = blank_or(call, table, "COSTCODE", 4);
  std::string mtrade = blank_or(call, table, "TRADE", 2);
  std::string mdescript = blank_or(call, table, "DESCRIPT", 40);
  std::string munit = blank_or(call, table, "UNIT", 3);
  double munitcost = call.adding ? 0.0 : table.number("UNITCOST");
  costcode_box(env, call.cur_row);
  const int xkey = read_until_saved_or_left(env, [&](ui::Entry& e) {
    e.field(call.cur_row, 4, "MCOSTCODE", mcostcode, kUpper);
    e.field(call.cur_row, 11, "MTRADE", mtrade, kUpper);
    e.field(call.cur_row, 17, "MDESCRIPT", mdescript, kUpper);
    e.field(call.cur_row, 60, "MUNIT", munit, kUpper);
    e.field(call.cur_row, 67, "MUNITCOST", munitcost, kUnitCostPicture);
  });
  if (xkey != ui::key::kCtrlW) return false;
  return save_form(env, table, call.adding, [&](data::RecordDraft& draft) {
    // After a set fails the remaining ones are skipped, so save_form gets the first error.
    data::Status st = draft.set("COSTCODE", mcostcode);
    if (st.ok()) st = draft.set("DESCRIPT", mdescript);
    if (st.ok()) st = draft.set("UNIT", munit);
    if (st.ok()) st = draft.set("UNITCOST", munitcost);
    if (st.ok()) st = draft.set("TRADE", mtrade);
    return st;
  });
}

}  // namespace cw::maint
