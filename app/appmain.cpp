#include <string>

#include "app/menu_actions.h"
#include "app/menu_tree.h"
#include "ui/message_rows.h"
#include "app/program.h"
#include "app/setup.h"
#include "app/title_screen.h"
#include "schema/layouts.h"
#include "maint/picker.h"
#include "ui/boxes.h"
#include "ui/dialogs.h"
#include "ui/menu.h"

namespace cw::app {

namespace {

constexpr char kShade = static_cast<char>(177);

void set_module_params(Program& p, data::Module module, data::BoxCorners box) {
  data::set_module_params(module, box, p.estimate.number, p.params);
}

// The estimate picker in front of Build estimate and the two estimate
// reports. False when the user left it with Esc, or when there is no
// estimate to pick (then the user is told so).
bool estimate_picked(Program& p) {
  maint::pick_estimate(p.console, p.data, p.colors, &p.estimate.number, &p.estimate.description);
  if (p.console.last_key() == ui::key::kEsc) return false;
  if (ui::is_blank(p.estimate.number)) {
    ui::show_error(p.console, "No records found!", ui::PopupColors::both(p.colors.errcolor));
    return false;
  }
  return true;
}

void basics(Program& p, int choice) {
  static const struct {
    data::Module module;
    const char* title;
    data::BoxCorners box;
  } entries[] = {
      {data::Module::kIdentification, "Estimate identification", {2, 10, 22, 69}},
      {data::Module::kTrades, "Trade identification", {2, 18, 22, 60}},
      {data::Module::kCostCodes, "Standard costcodes", {2, 1, 22, 78}},
  };
  const auto& e = entries[choice - 1];
  ui::clear_work_area(p.screen(), p.colors);
  ui::show_top_message(p.screen(), p.colors, e.title);
  set_module_params(p, e.module, e.box);
  run_master_browse(p);
}

void development(Program& p, int choice) {
  if (choice == 1) {
    ui::clear_work_area(p.screen(), p.colors);
    ui::show_top_message(p.screen(), p.colors, "Build estimate");
    if (!estimate_picked(p)) return;
    ui::clear_work_area(p.screen(), p.colors);
    set_module_params(p, data::Module::kEstimateLines, {2, 0, 22, 79});
    run_line_browser(p);
  } else {
    p.params.module = data::Module::kAppendFile;
    ui::clear_work_area(p.screen(), p.colors);
    run_append_file(p);
  }
}

void reports(Program& p, int choice) {
  if (choice <= 2) {
    ui::clear_work_area(p.screen(), p.colors);
    ui::show_top_message(p.screen(), p.colors, choice == 1 ? "Report estimate summary" : "Report estimate detail");
    if (!estimate_picked(p)) return;
    ui::clear_work_area(p.screen(), p.colors);
    p.params.module = choice == 1 ? data::Module::kSummaryReport : data::Module::kDetailReport;
    if (choice == 1)
      run_summary_report(p);
    else
      run_detail_report(p);
  } else if (choice == 3) {
    run_ident_listing(p);
  } else {
    run_code_listing(p);
  }
}

void utilities(Program& p, int choice) {
  switch (choice) {
    case 1: setup(p); break;
    case 2: reindex_master_files(p); break;
    case 3:
      // The pick list covers only part of the drop-down menu: clear it away
      // first, as the other entries that pick an estimate do.
      ui::clear_work_area(p.screen(), p.colors);
      reindex_estimate_file(p);
      break;
  }
}

std::optional<int>& drop_down_choice(MenuPositions& m, int pad) {
  switch (pad) {
    case 1: return m.basics;
    case 2: return m.development;
    case 3: return m.reports;
    default: return m.utilities;
  }
}

void open_drop_down(Program& p, int pad) {
  ui::Screen& s = p.screen();
  const DropDown& d = drop_down(pad);
  p.state.main_screen = s.save_all();
  s.set_color(p.colors.menucolor);
  s.clear_rect(d.top, d.left, d.bottom, d.right);
  ui::unrolling_box(p.console, d.top, d.left, d.bottom, d.right, {.frame = ui::Frame::kDoubleSides});
  if (d.separator) s.write(kSeparatorRow, kSeparatorCol, std::string(kSeparatorLen, static_cast<char>(196)));
  const int choice = ui::light_bar_menu(p.console, d.prompts, drop_down_choice(p.state.menu, pad));
  if (choice == 0) {
    s.restore(p.state.main_screen);
    return;
  }
  switch (pad) {
    case 1: basics(p, choice); break;
    case 2: development(p, choice); break;
    case 3: reports(p, choice); break;
    case 4: utilities(p, choice); break;
  }
}

void date_dialog(Program& p) {
  ui::Screen& s = p.screen();
  p.report.today = p.clock.today();
  s.set_color(p.colors.menucolor);
  ui::exploding_box(p.console, 11, 21, 13, 58, {.frame = ui::Frame::kDoubleSides, .delay = 1, .shadow = true});
  s.write(12, 25, "Enter Today's Date:");
  s.set_cursor_visible(true);
  ui::read_field(p.console, p.entry, 12, 47, p.report.today);
}

}  // namespace

void startup(Program& p) {
  ui::Screen& s = p.screen();
  // Run-wide settings: a field is left by typing past its end, the cursor is
  // hidden except where a module turns it on.
  p.entry.confirm = false;
  s.set_cursor_visible(false);

  p.colors = ui::ColorScheme::for_display(p.console.is_color());

  s.set_color(p.colors.menucolor);
  s.clear();
  s.write(0, 0, std::string(1920, kShade));

  s.set_color(p.colors.wincolor);
  show_title_screen(p.console);
  ui::show_bottom_message(s, p.colors, "Press any key to continue..");
  p.console.wait_key();

  date_dialog(p);

  // Nothing of the program's in the folder yet: the master tables are made.
  const bool first_start = data::is_first_start(p.data.location());
  if (!settings_file_exists(p)) {
    setup(p, first_start);
  } else if (restore_settings(p)) {
    if (!p.settings.data_on_hard_disk) set_data_drive(p, "B");
    ensure_tables(p, false);
  } else {
    ui::show_error(p.console, "OWNER.MEM is damaged: please set up the program again",
                   ui::PopupColors::both(p.colors.errcolor));
    setup(p, false);
  }

  p.lookup_key = ui::key::kF9;
  p.state.onward = true;
}

bool menu_pass(Program& p) {
  ui::Screen& s = p.screen();
  s.set_cursor_visible(false);
  s.set_color(p.colors.plain);
  s.clear();
  draw_logo(s, p.colors);
  s.set_color(p.colors.menucolor);
  s.clear_rect(0, 0, 0, 79);
  ui::clear_bottom_message(s, p.colors);
  s.write(0, 0, std::string(1, kShade));

  // Esc on the bar changes nothing: the bar comes back on the pad that was
  // highlighted when Esc was pressed.
  int highlighted = 1;
  const int pad = ui::light_bar_menu(p.console, menu_bar(), p.state.menu.bar, &highlighted);
  if (pad == 0) p.state.menu.bar = highlighted;
  if (pad == 5) {
    p.state.onward = false;
  } else if (pad >= 1 && pad <= 4) {
    open_drop_down(p, pad);
  }
  return p.state.onward;
}

void quit(Program& p) {
  (void)p.data.close_all();  // the tables are written through; nothing is left to lose
  ui::Screen& s = p.screen();
  s.set_cursor_visible(true);
  s.set_cursor_shape(6, 7);
  s.clear();
  p.console.present();
}

void appmain(Program& p) {
  startup(p);
  while (menu_pass(p)) {
  }
  quit(p);
}

}  // namespace cw::app
