/*
 * Takes one estimate line through its entry steps on the screen and writes it as a whole at the
 * end. edit_line fills a working copy from the stored line or from the carry-over, lets each step
 * change that copy, and saves phase and measurements back to the carry-over once the write has
 * succeeded. When adding, read_cost_code runs between the steps and passes on what it found for
 * the code through the same carry-over, so it has to finish before the trade step starts. Until
 * the end edit_line writes nothing to the lines, so leaving early needs no undoing.
 */
#include "estimate/line_form.h"

#include "base/text.h"
#include "estimate/calculator.h"
#include "estimate/line_screen.h"
#include "maint/master_form.h"
#include "maint/picker.h"
#include "ui/boxes.h"
#include "ui/message_rows.h"

namespace cw::estimate {

namespace {

void check(const data::Status& st, const char* proc) { data::fatal_unless_ok(st, proc); }

std::string fit(const std::string& text, size_t width) { return fit_text(text, width); }

// The pictures of the quantity step, the widths of the line's fields.
constexpr const char* kQtyPicture = "99999.99";
constexpr const char* kUnitCostPicture = "999999.99";
constexpr const char* kDeprecPicture = "999";

// The mark that the quantity is not the calculator's result.
void quantity_mark(ui::Console& console) {
  // Column 61 is the first one after the quantity field: "99999.99" has 8 characters, so the field
  // fills columns 53 to 60.
  ui::Screen& s = console.screen();
  static const ui::ColorSetting kOnColor = ui::color_setting("*n/w"), kOnMono = ui::color_setting("+w/n");
  const auto previous = s.set_color(console.is_color() ? kOnColor : kOnMono);
  s.write(12, 61, "*");
  s.set_color(previous);
}

}  // namespace

int read_cost_code(maint::ModuleEnv& env, LineValues& line, CarryOver& carry, int lookup_key) {
  ui::Screen& s = env.screen();
  s.set_color(env.colors.menucolor);
  ui::clear_bottom_message(s, env.colors);
  ui::center(s, 24, " Press F9  for lookup ");

  // Opening the cost codes changes the selected work area. The caller's area is kept here and
  // selected again before returning.
  const int area = env.data.selected();
  check(env.data.select(5), "GETCODE");
  check(env.data.use("ES_COSTH", "ES_COSTX"), "GETCODE");
  data::Table& codes = *env.data.current();
  check(codes.go_top(), "GETCODE");

  show_cursor(s);
  // The handler holds a reference to env, so it must not outlive this call. Unbind releases the
  // key on the way out, whatever the return path.
  env.console.set_hotkey(lookup_key, [&env] { maint::pick_cost_code(env.console, env.data, env.colors); });
  struct Unbind {
    ui::Console& console;
    int key;
    ~Unbind() { console.clear_hotkey(key); }
  } unbind{env.console, lookup_key};
  // The condition is true only for a code that is not blank. Whether the code exists is looked up
  // afterwards, and an unknown one is accepted.
  const int last = ui::read_field(env.console, env.entry, 8, 13, line.costcode, "@!",
                                  [&line] { return !ui::is_blank(line.costcode); });
  s.set_cursor_visible(false);
  ui::clear_bottom_message(s, env.colors);

  // The lookup runs whatever key ended the entry, so the carry-over's code values are replaced
  // even when the caller then gives up on Esc.
  bool found = false;
  check(codes.seek(line.costcode, &found), "GETCODE");
  if (found) {
    carry.description = codes.text("DESCRIPT");
    carry.unit = codes.text("UNIT");
    carry.unit_cost = codes.number("UNITCOST");
    carry.trade = codes.text("TRADE");
  } else {
    // Blanks at full field width and a zero cost replace what an earlier code left in the
    // carry-over. Otherwise the new line would start with the description and price of another
    // code.
    carry.description = std::string(kDescriptWidth, ' ');
    carry.unit = std::string(kUnitWidth, ' ');
    carry.unit_cost = 0;
    carry.trade = std::string(kTradeWidth, ' ');
  }
  check(env.data.select(area), "GETCODE");
  return last;
}

void edit_line(maint::ModuleEnv& env, data::Table& lines, LineMode mode, CarryOver& carry, int lookup_key) {
  ui::Console& console = env.console;
  ui::Screen& s = env.screen();
  const bool adding = mode == LineMode::kAdd;
  const bool on_line = !lines.eof();
  const LineValues stored = read_line(lines.record());  // blank and zero past the end
  // A destructor sets the browser's colours, so the early returns after Esc or a failed write
  // restore them too.
  struct BrowseColors {
    ui::Console& console;
    ~BrowseColors() { console.screen().set_color(line_browse_colors(console.is_color())); }
  } at_end{console};

  // Phase, description and measurements: carried over when adding.
  LineValues m;
  if (adding) {
    // Carried texts are brought to the field width, because an entry field is as wide as the text
    // it is given.
    m.phase = fit(carry.last_phase, kPhaseWidth);
    m.phase_desc = fit(carry.last_phase_desc, kPhaseDescWidth);
    m.length = carry.last_length;
    m.width = carry.last_width;
    m.height = carry.last_height;
  } else {
    m.phase = stored.phase;
    m.phase_desc = stored.phase_desc;
    m.length = stored.length;
    m.width = stored.width;
    m.height = stored.height;
  }

  // Phase step.
  draw_phase_frame(console, env.colors);
  show_cursor(s);
  int last;
  {
    ui::Entry e(console, env.entry);
    e.field(4, 22, "MPHASE", m.phase, "@!");
    e.field(4, 41, "MPHASEDESC", m.phase_desc, "@!");
    last = e.read();
  }
  ui::clear_bottom_message(s, env.colors);
  s.set_cursor_visible(false);
  // At this point neither the table nor the carry-over has been changed, and the cursor is already
  // hidden.
  if (last == ui::key::kEsc) return;

  // Cost code step.
  draw_code_frame(console, env.colors);
  // Declared ahead of the branch because its fields depend on the mode. When editing, the cost
  // code joins trade and description in one read; when adding, the code has been entered
  // separately and only the other two are read here.
  ui::Entry code_and_trade(console, env.entry);
  bool abandoned = false;
  if (adding) {
    m.costcode = std::string(kCostcodeWidth, ' ');
    abandoned = read_cost_code(env, m, carry, lookup_key) == ui::key::kEsc;
  } else {
    m.costcode = stored.costcode;
    code_and_trade.field(8, 13, "MCOST", m.costcode, "@!");
  }

  if (!abandoned) {
    // Trade and description step.
    m.trade = adding ? fit(carry.trade, kTradeWidth) : stored.trade;
    // For a new line, description, unit and unit cost come from the carry-over that read_cost_code
    // has just filled. Quantity, depreciation, choice and notes start empty, since they belong to
    // the single line.
    m.descript = adding ? fit(carry.description, kDescriptWidth) : stored.descript;
    m.compute = adding ? std::string(kComputeWidth, ' ') : stored.compute;
    m.qty = adding ? 0.0 : stored.qty;
    m.unit = adding ? fit(carry.unit, kUnitWidth) : stored.unit;
    m.unitcost = adding ? carry.unit_cost : stored.unitcost;
    m.deprec = adding ? 0.0 : stored.deprec;
    m.notes = adding ? std::string(kNotesWidth, ' ') : stored.notes;
    show_cursor(s);
    code_and_trade.field(8, 25, "MTRADE", m.trade, "@!");
    code_and_trade.field(8, 36, "MDESCRIPT", m.descript, "@!");
    code_and_trade.read();

    // The result is kept apart from m.qty, so that the two can be compared once the quantity frame
    // is on the screen.
    const double qqty = run_calculator(console, env.colors, env.entry, m, adding);

    // Quantity step.
    draw_quantity_frames(console, env.colors);
    // Has to follow the frames: the mark's place, row 12 column 61, lies inside the box from row
    // 11, column 42 to row 18, column 77.
    if (m.qty != qqty) quantity_mark(console);
    s.write(14, 74, "%");
    // The step is left only with values the line can store: the entry
    // refuses a number too large for its field (the calculator's result
    // may be one), and Esc, which keeps it, comes back to the step.
    auto fits = [](double value, const char* picture) {
      // A number too large for its picture is formatted with asterisks. A quantity of 100000 needs
      // six digits before the point where the picture has five, so the test fails and the step is
      // repeated.
      return ui::format_number(value, picture).find('*') == std::string::npos;
    };
    do {
      ui::Entry e(console, env.entry);
      e.field(12, 53, "MQTY", m.qty, kQtyPicture);
      e.field(12, 70, "MUNIT", m.unit, "@!");
      e.field(13, 64, "MUNITCOST", m.unitcost, kUnitCostPicture);
      e.field(14, 70, "MDEPREC", m.deprec, kDeprecPicture);
      e.read();
    } while (!fits(m.qty, kQtyPicture) || !fits(m.unitcost, kUnitCostPicture) || !fits(m.deprec, kDeprecPicture));
    show_amounts(s, m.qty, m.unitcost, m.deprec);

    // Notes step.
    last = ui::read_field(console, env.entry, 21, 11, m.notes, "@!");
    abandoned = last == ui::key::kEsc;
  }

  hide_cursor(s);
  if (abandoned) return;
  // The blank form has been shown for an empty table, but there is no current record that an edit
  // could replace.
  if (!adding && !on_line) return;  // an estimate without lines: nothing to write
  data::Status st;
  const data::RecordDraft draft = line_draft(m, &st);
  // A value the draft refuses ends the form here, before the table is touched and before the
  // carry-over takes the line's values.
  if (!st.ok()) {
    maint::report_failure(env, st);
    return;
  }
  if (!maint::write_form_record(env, lines, adding, draft)) return;  // reported
  // Reached only after a successful write. An edited line is carried over as well, so the next
  // line added starts from its phase and measurements.
  carry.last_length = m.length;
  carry.last_height = m.height;
  carry.last_width = m.width;
  carry.last_phase = m.phase;
  carry.last_phase_desc = m.phase_desc;
}

}  // namespace cw::estimate
