/*
 * Runs the dialog that copies a phase range of lines from one estimate to another, and holds the
 * copy itself. The register sits in area 5 for the pick lists; a picked target is opened in area
 * 6, while the line browser's target is the area selected on entry. Whichever it is must be
 * selected before copy_phase_range(), which appends to the selected area. The dialog steps run
 * inside a lambda, so giving up at any of them returns to the shared ending that puts the colour,
 * area and screen back.
 */
#include "estimate/append.h"

#include <optional>
#include <string_view>

#include "estimate/line_screen.h"
#include "maint/master_form.h"
#include "maint/picker.h"
#include "ui/boxes.h"
#include "ui/dialogs.h"
#include "ui/entry.h"
#include "ui/message_rows.h"

namespace cw::estimate {

namespace {

// For failures the dialog cannot go on from. A failed copy is shown with report_failure() instead,
// and the ending still runs.
void check(const data::Status& st) { data::fatal_unless_ok(st, "APPEND"); }

// The estimate pick list of the append dialog, over the register in work
// area 5. Returns the picked number, or nothing after Esc (or when the
// register is empty, which the user is told).
std::optional<std::string> pick_estimate(maint::ModuleEnv& env) {
  maint::PickList list;
  list.area = 5;
  list.field1 = [](const data::Table& t) { return t.text("EST_NO"); };
  list.head1 = "EST NO";
  list.field2 = [](const data::Table& t) { return t.text("DESCRIPT").substr(0, 40); };
  list.head2 = "DESCRIPTION";
  list.box_color = env.colors.errcolor;
  list.top = 4, list.left = 24, list.bottom = 20, list.right = 76;
  maint::pick_from_list(env.console, env.data, env.colors, list);
  if (env.console.last_key() == ui::key::kEsc) return std::nullopt;
  // The list hands back no value: the choice is the record on which it left area 5, so the
  // register must be open there.
  const std::string number = env.data.area(5)->text("EST_NO");
  if (ui::is_blank(number)) {
    ui::show_error(env.console, "No records found!", ui::PopupColors::both(env.colors.errcolor));
    return std::nullopt;
  }
  // The number is used as a table and index name later, so one that fails this check is turned
  // down here.
  if (!maint::estimate_number_names_files(env.console, env.colors, number)) return std::nullopt;
  return number;
}

void small_box(maint::ModuleEnv& env, int top, int bottom) {
  ui::exploding_box(env.console, top, 0, bottom, 21, {.frame = ui::Frame::kDoubleSides, .shadow = true});
}

}  // namespace

data::Status copy_phase_range(data::WorkAreas& data, const std::string& source, const std::string& from,
                           const std::string& thru) {
  return data.append_from(source, [&from, &thru](const data::Record& r) {
    const int field = r.layout().find("PHASE");
    if (field < 0) return false;  // not an estimate's lines: nothing of it is copied
    const std::string_view phase = r.raw(field);
    // Plain text order, not numeric: from "02" thru "10" takes "05" but not "2 ", because '2'
    // sorts after '1'. A From above Thru matches nothing.
    return phase >= std::string_view(from) && phase <= std::string_view(thru);
  });
}

void append_from_estimate(maint::ModuleEnv& env, const data::ModuleParams& params) {
  ui::Screen& s = env.screen();
  const ui::SavedRegion screen_before = s.save_all();
  std::string from_phase(kPhaseWidth, ' '), thru_phase(kPhaseWidth, ' ');
  const ui::ColorPair color_before = s.colors();
  // Taken before area 5 is selected; for the browser this is the area that holds the target's
  // lines.
  const int area_before = env.data.selected();
  const bool from_browser = params.module == data::Module::kEstimateLines;

  ui::show_top_message(s, env.colors, "Append files");
  s.set_color(env.colors.menucolor);
  small_box(env, 4, 7);
  s.write(5, 3, "Append from file");
  ui::show_bottom_message(s, env.colors, "Select file to append from");

  check(env.data.select(5));
  // Replaces whatever area 5 held. The browser's own table is in area 1 and stays open.
  check(env.data.use("ES_IDENT", "ES_ESTX"));
  check(env.data.current()->go_top());

  [&] {
    const std::optional<std::string> source = pick_estimate(env);  // OLDEST
    if (!source) return;
    s.write(6, 7, *source);

    std::optional<std::string> target;  // NEWEST; none: the estimate being browsed
    if (!from_browser) {
      small_box(env, 9, 12);
      s.write(10, 4, "Append to file");
      ui::show_bottom_message(s, env.colors, "Select file to append to");
      // This moves the register again, but the source is a string of its own and stays as picked.
      target = pick_estimate(env);
      if (!target) return;
      s.write(11, 7, *target);
    }

    small_box(env, 14, 20);
    ui::show_bottom_message(s, env.colors, "Enter phase range to append");
    s.write(15, 5, "Append phase");
    s.write(17, 6, "from:");
    s.write(19, 6, "thru:");
    show_cursor(s);
    int last;
    {
      ui::Entry e(env.console, env.entry);
      e.field(17, 12, "FROMCODE", from_phase, "@!");
      e.field(19, 12, "THRUCODE", thru_phase, "@!");
      last = e.read();
    }
    hide_cursor(s);
    if (last == ui::key::kEsc || ui::is_blank(from_phase) || ui::is_blank(thru_phase)) return;

    ui::show_wait_box(env.console, env.waitbox, "Appending..");
    if (target) {
      check(env.data.select(6));
      // Opened with the index of the same name, so that the index is attached when the lines are
      // appended.
      check(env.data.use(*target, *target));
    } else {
      check(env.data.select(area_before));
    }
    data::Status st = copy_phase_range(env.data, *source, from_phase, thru_phase);
    // Reached only when the whole copy succeeded; a failed append has already been taken back by
    // append_from().
    if (st.ok()) st = env.data.commit();  // the commit point of the copy
    ui::hide_wait_box(env.console, env.waitbox);
    if (!st.ok()) maint::report_failure(env, st);
  }();

  // From the menu nothing stays open; from the browser the register stays
  // in area 5 until the browser closes all tables.
  if (!from_browser) check(env.data.close_all());
  s.set_color(color_before);
  // Area 5 or 6 may still be selected here, and close_all() does not change the selection.
  check(env.data.select(area_before));
  s.restore(screen_before);
}

}  // namespace cw::estimate
