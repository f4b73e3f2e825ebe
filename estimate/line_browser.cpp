/*
 * Shows an estimate's lines in a box and runs the action behind each letter key.
 * run_line_browser() opens the table and checks its fields, then browse_lines() draws the box and
 * gives ui::browse a cursor and a callback. The callback ends in LineBrowser::act(), which takes
 * the key from the console and answers whether to go on, read the rows again or leave. Editing,
 * deleting and replicating work on the table's current record, which is the highlighted line.
 * Deleting and replicating commit their change before the browse resumes.
 */
#include "estimate/line_browser.h"

#include "base/number_format.h"
#include "base/text.h"
#include "schema/layouts.h"
#include "estimate/append.h"
#include "estimate/line_form.h"
#include "estimate/line_screen.h"
#include "estimate/line_values.h"
#include "figures/estimate_figures.h"
#include "maint/master_form.h"
#include "maint/table_cursor.h"
#include "ui/boxes.h"
#include "ui/dialogs.h"
#include "ui/key_legends.h"
#include "ui/message_rows.h"

namespace cw::estimate {

namespace {

// Stops on failures the browser cannot work past, such as a table that will not open. Failed
// changes to lines go to report_failure(), and browsing continues.
void check(const data::Status& st, const char* proc) { data::fatal_unless_ok(st, proc); }

std::string trim_right(std::string text) {
  // For a text of blanks only, find_last_not_of() returns npos; adding 1 wraps to 0 and the whole
  // text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// `letter` must be a capital: 'D' is 68, and 68 - 65 + 97 is 100, the code of 'd'.
bool is_key(int k, char letter) { return k == letter || k == letter - 'A' + 'a'; }

// One run of the browser: what its action function (DEVACTS) works on.
class LineBrowser {
 public:
  // Keeps references, so the table, the parameters and the carried values must outlive the browse.
  LineBrowser(maint::ModuleEnv& env, const data::ModuleParams& params, data::Table& lines, CarryOver& carry,
              int lookup_key)
      : env_(env), params_(params), lines_(lines), carry_(carry), lookup_key_(lookup_key),
        colors_(line_browse_colors(env.console.is_color())) {}

  ui::BrowseResult act_on_key(ui::BrowseMode mode) {
    const ui::BrowseResult result = act(mode);
    // Actions may leave another colour set, as delete_line() does, so the browse colours are put
    // back after each call.
    env_.screen().set_color(colors_);
    return result;
  }

 private:
  ui::BrowseResult act(ui::BrowseMode mode) {
    // Calls made for other reasons than a key are passed through without looking at last_key(),
    // which could still hold an old letter.
    if (mode != ui::BrowseMode::kKey) return ui::BrowseResult::kContinue;
    const int k = env_.console.last_key();
    if (k == ui::key::kEsc) return ui::BrowseResult::kLeave;
    if (k == ui::key::kEnter) {
      // The move is left to the browse itself, which reads these pushed keys next.
      env_.console.push_keys({ui::key::kLeft, ui::key::kDown});
      return ui::BrowseResult::kContinue;
    }
    if (is_key(k, 'D')) {
      delete_line();
      return ui::BrowseResult::kReread;
    }
    if (is_key(k, 'A')) {
      run_form(LineMode::kAdd);
      return ui::BrowseResult::kContinue;  // the browser goes to the new line
    }
    if (is_key(k, 'E')) {
      run_form(LineMode::kEdit);
      // The edited line may no longer match the row on the screen.
      return ui::BrowseResult::kReread;
    }
    if (is_key(k, 'R')) {
      replicate();
      return ui::BrowseResult::kReread;
    }
    if (is_key(k, 'P')) {
      // With params_.module set to the estimate lines, this closes no table of the browser and
      // selects its area again, so lines_ stays valid. With another module it would close all
      // tables under the running browse.
      append_from_estimate(env_, params_);
      return ui::BrowseResult::kReread;
    }
    if (is_key(k, 'T')) {
      show_totals(env_.console, env_.colors, lines_);
      return ui::BrowseResult::kContinue;
    }
    return ui::BrowseResult::kContinue;
  }

  // NEWSTATUS2 with the line form.
  void run_form(LineMode mode) {
    ui::run_form_over_pattern_row(env_.screen(), env_.colors,
                                  [&] { edit_line(env_, lines_, mode, carry_, lookup_key_); });
  }

  // The highlighted line in the three frames, nothing editable, and the
  // question.
  void delete_line() {
    ui::Screen& s = env_.screen();
    // Saved before the first frame is drawn and restored on either answer, since the preview
    // covers the browse box.
    const ui::SavedRegion preview = s.save(1, 0, 24, 79);
    s.set_color(env_.colors.delcolor);
    const LineValues line = read_line(lines_.record());
    draw_phase_frame(env_.console, env_.colors);
    show_phase(s, line);
    draw_code_frame(env_.console, env_.colors);
    show_code(s, line);
    draw_quantity_frames(env_.console, env_.colors);
    show_quantities(s, line);
    show_notes(s, line);
    ui::clear_bottom_message(s, env_.colors);
    if (ui::ask_yes_no(env_.console, "Confirm deletion", "")) {
      ui::show_wait_box(env_.console, env_.waitbox, "Deleting ..");
      data::Status st;
      if (!lines_.eof()) {  // an empty estimate has nothing to delete
        const uint32_t recno = lines_.recno();
        // delete_record() runs first, being an argument; its status and the record number are what
        // pack_or_take_back() works from. The number is read beforehand because deleting and
        // packing may change the current record.
        st = maint::pack_or_take_back(lines_, lines_.delete_record(), {recno});
        if (st.ok()) st = env_.data.commit();  // the commit point of the deletion
      }
      ui::hide_wait_box(env_.console, env_.waitbox);
      if (!st.ok()) maint::report_failure(env_, st);
    }
    s.restore(preview);
  }

  // A copy of the highlighted line appended next to it (same key); its
  // trade, description, unit, unit cost and depreciation are carried over.
  void replicate() {
    // A copy of the values, taken before the append can move the table to another record.
    const LineValues line = read_line(lines_.record());
    // Set before the append, so these values are carried over even if it fails. The carried phase
    // and measurements are not touched.
    carry_.trade = line.trade;
    carry_.description = line.descript;
    carry_.unit = line.unit;
    carry_.unit_cost = line.unitcost;
    carry_.deprec = line.deprec;
    data::Status st = append_line(lines_, line);
    if (st.ok()) st = env_.data.commit();  // the commit point of the new line
    if (!st.ok()) maint::report_failure(env_, st);
  }

  maint::ModuleEnv& env_;
  const data::ModuleParams& params_;
  data::Table& lines_;
  CarryOver& carry_;
  int lookup_key_;
  ui::ColorSetting colors_;  // SAYCOLOR and GETCOLOR
};

// DEVBROW: the legend, the box with the estimate on its top edge, the browse.
void browse_lines(maint::ModuleEnv& env, const data::ModuleParams& params, const maint::CurrentEstimate& estimate,
             data::Table& lines, CarryOver& carry, int lookup_key) {
  ui::Screen& s = env.screen();
  const auto previous = s.set_color(ui::inverse_color());
  ui::line_browse_legend(s, env.colors);
  s.set_color(line_browse_colors(env.console.is_color()));
  const data::BoxCorners& box = params.box;
  ui::exploding_box(env.console, box.top, box.left, box.bottom, box.right,
                    {.frame = ui::Frame::kSingle, .delay = 1, .shadow = true});
  // Written after the box, whose top edge would otherwise cover it.
  s.write(box.top, box.left + 8,
          " Estimate: " + fit_text(estimate.number, 8) + "   " + trim_right(estimate.description) + " ");

  LineBrowser browser(env, params, lines, carry, lookup_key);
  maint::TableCursor cursor(
      lines, [&params](const data::Table& t) { return params.browse_row(t.record()); }, "DEVBROW");
  // The area lies one cell inside the box on each side, so the frame stays intact: a box from row
  // 2 to 22 leaves rows 3 to 21.
  ui::browse(env.console, cursor, ui::BrowseArea{box.top + 1, box.left + 1, box.bottom - 1, box.right - 1},
             params.heading, static_cast<char>(196),
             [&browser](ui::BrowseMode mode, int) { return browser.act_on_key(mode); });
  s.set_color(previous);
}

}  // namespace

void show_totals(ui::Console& console, const ui::ColorScheme& colors, data::Table& lines) {
  ui::Screen& s = console.screen();
  // Adding up the lines moves through the table, so the record number is kept for go_to() at the
  // end.
  const uint32_t recno = lines.recno();
  // One row and two columns larger than the boxes drawn below, which leaves room for their
  // shadows.
  const ui::SavedRegion under = s.save(8, 16, 21, 65);
  const auto previous = s.set_color(colors.menucolor);

  LineAmounts totals;
  check(figures::table_totals(lines, &totals), "TOTALUP");

  ui::exploding_box(console, 8, 16, 15, 63, {.frame = ui::Frame::kDoubleSides, .shadow = true});
  s.write(8, 32, " Current totals ");
  s.write(10, 19, "Replacement costs ..........  $ " + str_number(totals.replacement, 10));
  s.write(11, 19, "Depreciation allowance .....  $ " + str_number(totals.depreciation, 10));
  s.write(12, 19, std::string(32, ' ') + std::string(10, '-'));
  s.write(13, 19, "            ACV / Loss .....  $ " + str_number(totals.acv, 10));

  s.set_color(colors.delcolor);
  ui::exploding_box(console, 18, 24, 20, 56, {.frame = ui::Frame::kDoubleSides, .shadow = true});
  s.write(19, 27, "Press any key to continue..");
  // Holds the boxes on the screen; whichever key ends the wait is not acted on here.
  console.wait_key();

  check(lines.go_to(recno), "TOTALUP");
  s.restore(under);
  s.set_color(previous);
}

void run_line_browser(maint::ModuleEnv& env, const data::ModuleParams& params,
                      const maint::CurrentEstimate& estimate, CarryOver& carry, int lookup_key) {
  ui::Screen& s = env.screen();
  const int row = s.cursor_row(), col = s.cursor_col();
  check(env.data.select(1), "MANEST");
  // The index gives the lines their order in the browse and takes in the lines added later.
  check(env.data.use(params.cur_base, params.cur_index), "MANEST");
  data::Table& lines = *env.data.current();
  // A file under the estimate's name that is not an estimate's table is
  // reported, not read.
  const data::Status fields = data::check_fields(lines, data::estimate_layout());
  // Positions the table only once its fields are known to fit; otherwise the browse is skipped.
  if (fields.ok()) check(lines.go_top(), "MANEST");
  // The cursor's shape is noted here and its position above, because the browse and its forms may
  // change both.
  const int top = ui::cursor_top_line(s), bottom = ui::cursor_bottom_line(s);

  if (fields.ok())
    browse_lines(env, params, estimate, lines, carry, lookup_key);
  else
    maint::report_failure(env, fields);

  // Runs whether or not the browse took place. It also closes the register that an append left in
  // area 5. `lines` refers to a table that no longer exists after this, so nothing below may use
  // it.
  check(env.data.close_all(), "MANEST");
  s.set_cursor(row, col);
  ui::set_cursor_lines(s, top, bottom);
}

}  // namespace cw::estimate
