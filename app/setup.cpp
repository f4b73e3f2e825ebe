/*
 * Loads, asks for and saves the program's settings, has the master tables made and rebuilds
 * indexes. At start the settings come either from restore_settings or, when the file is absent or
 * unusable, from the setup dialog, and in both cases the data drive is chosen before ensure_tables
 * runs. Most data-engine calls go through check, which ends the program on failure, so the code
 * after them can rely on their success.
 */
#include "app/setup.h"

#include <string>
#include <vector>

#include "ui/message_rows.h"
#include "base/errors.h"
#include "data/file_services.h"
#include "schema/layouts.h"
#include "data/mem_file.h"
#include "maint/picker.h"
#include "ui/boxes.h"
#include "ui/dialogs.h"
#include "ui/menu.h"

namespace cw::app {

namespace {

using data::kSettingsFile;

// A data-engine failure that the open-error prompt did not settle ends the
// program with the row-0 report.
void check(const data::Status& st, const char* proc) { data::fatal_unless_ok(st, proc); }

// The handler the data engine already has, so failures on the settings file lead to the same retry
// question as those on tables.
data::OpenErrorHandler* prompt(Program& p) { return p.data.env().open_errors; }

// The default drive must already be the one chosen in the dialog: the file is saved there, and the
// copy below expects to find it on drive B. The names need the prefix X_ to match the mask given
// to save_mem_file.
void write_settings(Program& p) {
  const data::Settings& st = p.settings;
  data::MemVariables vars;
  check(vars.set("X_HARD", st.data_on_hard_disk), "SETUP");
  check(vars.set("X_COMP", fit_text(st.company, 32)), "SETUP");
  check(vars.set("X_LINE", fit_text(st.second_header_line, 32)), "SETUP");
  check(vars.set("X_CODE", st.prints_cost_codes), "SETUP");
  check(data::save_mem_file(p.data.location(), data::FileRef{data::Drive::kDefault, kSettingsFile}, vars, "X_*",
                            prompt(p)),
        "SETUP");
  // With the data on the second floppy the program finds its settings on
  // drive A at the next start.
  if (!st.data_on_hard_disk)
    check(data::copy_file(p.data.location(), data::FileRef{data::Drive::kB, kSettingsFile},
                          data::FileRef{data::Drive::kA, kSettingsFile}, prompt(p)),
          "SETUP");
}

// The table has to be opened first, since build_index works on the current work area. Closing
// everything afterwards lets the next table start with no work area open.
void rebuild(Program& p, const std::string& table, const std::string& key, const std::string& index) {
  check(p.data.use(table), "INDEXING");
  check(p.data.current()->build_index(key, index), "INDEXING");
  check(p.data.close_all(), "INDEXING");
}

}  // namespace

// Asks for drive A by name, not the default drive, because start-up calls this before the settings
// can say where the data is.
bool settings_file_exists(Program& p) {
  return data::file_exists(p.data.location(), data::FileRef{data::Drive::kA, "owner.mem"});
}

// False means the file was read but cannot be used, and p.settings is then unchanged. Other read
// failures do not return at all, they end the program in check.
bool restore_settings(Program& p) {
  data::MemVariables vars;
  const data::Status st =
      data::restore_mem_file(p.data.location(), data::FileRef{data::Drive::kA, kSettingsFile}, &vars, prompt(p));
  // A file that is damaged, or does not hold the four settings with their
  // types, is not taken in part: the setup asks for them all again.
  if (st.code() == data::Status::Code::kCorrupt) return false;
  // Must come after the test for a corrupt file, which check would otherwise turn into the end of
  // the program.
  check(st, "APPMAIN");
  if (!data::settings_problems(vars).empty()) return false;
  data::settings_from_variables(vars, &p.settings);
  p.settings_loaded = true;
  return true;
}

void set_data_drive(Program& p, const std::string& drive) {
  check(p.data.location().set_default_drive(drive), "APPMAIN");
}

void ensure_tables(Program& p, bool first_start) {
  check(data::ensure_master_tables(p.data, first_start), "APPMAIN");
}

// Runs at start-up and again from the Utilities menu. The answers go straight into p.settings, but
// nothing is written to disk until the last question is answered.
void setup(Program& p, bool first_start) {
  ui::Screen& s = p.screen();
  data::Settings& st = p.settings;

  ui::show_top_message(s, p.colors, "CLAIMWRIGHT setup");
  ui::clear_work_area(s, p.colors);
  ui::clear_bottom_message(s, p.colors);

  // Delimiters are on for the fields of this dialog only and are switched off again at its end.
  p.entry.delimiters = true;
  // An earlier start or setup may have left drive B as the default. Further down the drive is set
  // only for two floppies, so without this reset a change to the hard disk would still save to B.
  set_data_drive(p, "");
  s.set_color(p.colors.menucolor);

  ui::exploding_box(p.console, 4, 0, 19, 79,
                    {.frame = ui::Frame::kDoubleSides,
                     .fill = std::string(1, static_cast<char>(177)),
                     .title = "Program setup"});
  ui::exploding_box(p.console, 6, 3, 16, 76, {.frame = ui::Frame::kDoubleSides, .shadow = true});

  s.write(8, 9, "Disk drive used:");
  st = data::Settings{};  // the dialog always starts from empty names

  ui::show_bottom_message(s, p.colors, "Select option or type command letter");
  // A fresh choice without a number, so the bar starts on the first prompt and not on the setting
  // in force before.
  std::optional<int> disk_choice;
  const int hard = ui::light_bar_menu(
      p.console, {{8, 26, "Hard Disk  or One Floppy", ""}, {8, 52, "Double Floppy           ", ""}}, disk_choice);

  s.write(10, 12, "Name of Company (or User):");
  s.write(12, 17, "Report Header Line 2:");
  ui::show_bottom_message(s, p.colors, "Enter Name of Company (or User)");
  // Only choice 1 means hard disk. Choice 2 and the 0 that Esc gives both count as two floppies.
  st.data_on_hard_disk = hard == 1;

  // The cursor is hidden for the rest of the program, so it is shown just around the two text
  // fields.
  s.set_cursor_visible(true);
  ui::read_field(p.console, p.entry, 10, 42, st.company);
  ui::show_bottom_message(s, p.colors, "Enter second header line to appear in reports");
  ui::read_field(p.console, p.entry, 12, 42, st.second_header_line);
  s.set_cursor_visible(false);

  s.write(14, 9, "  Costcode mode:");
  ui::show_bottom_message(s, p.colors, "Select option for no print or print costcode in estimate detail report");
  std::optional<int> code_choice;
  const int code = ui::light_bar_menu(
      p.console, {{14, 26, "Don't print costcode", ""}, {14, 49, "Print costcode      ", ""}}, code_choice);
  // Here too only choice 1 says no, and every other result turns printing of cost codes on.
  st.prints_cost_codes = code != 1;

  // The drive comes first, because both the settings file and the master tables below are made on
  // the default drive.
  if (!st.data_on_hard_disk) set_data_drive(p, "B");
  write_settings(p);
  p.settings_loaded = true;
  ensure_tables(p, first_start);
  p.entry.delimiters = false;
}

void reindex_master_files(Program& p) {
  ui::show_wait_box(p.console, p.waitbox, "Indexing..");
  for (const data::MasterTable& m : data::master_tables()) rebuild(p, m.table, m.key_expr, m.index);
  ui::hide_wait_box(p.console, p.waitbox);
}

// The pick is stored in p.estimate, so the estimate reindexed here also becomes the current one
// for the rest of the run.
void reindex_estimate_file(Program& p) {
  ui::Screen& s = p.screen();
  ui::show_top_message(s, p.colors, "Reindex estimate file");
  maint::pick_estimate(p.console, p.data, p.colors, &p.estimate.number, &p.estimate.description);
  // Esc is tested before the number, which may still hold an earlier pick and so would not show
  // that the user left the list.
  if (p.console.last_key() == ui::key::kEsc) return;
  if (ui::is_blank(p.estimate.number)) {
    ui::show_error(p.console, "No records found!", ui::PopupColors::both(p.colors.errcolor));
    return;
  }
  check(p.data.use(p.estimate.number), "ESTINDEX");
  ui::show_wait_box(p.console, p.waitbox, "Indexing..");
  // The index gets the same name as its table, the estimate number.
  check(p.data.current()->build_index(data::kEstimateKey, p.estimate.number), "ESTINDEX");
  check(p.data.close_all(), "ESTINDEX");
  ui::hide_wait_box(p.console, p.waitbox);
}

}  // namespace cw::app
