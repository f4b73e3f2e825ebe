// A small program for the end-to-end tests of field entry and the table
// browser on the real terminal, in the folder it is started in.
//
//   cw_entry_demo form     a form of three fields; Ctrl-W saves them to
//                          SAVED.TXT, Esc leaves without saving
//   cw_entry_demo browse   a framed browse over an indexed table of 200
//                          records (created on the first run); row 24 shows
//                          the highlighted record; Esc quits
#include <cstdio>
#include <string>

#include "base/clock.h"
#include "base/number_format.h"
#include "data/data_location.h"
#include "data/file_system.h"
#include "data/work_areas.h"
#include "maint/table_cursor.h"
#include "ui/boxes.h"
#include "ui/browse.h"
#include "ui/console.h"
#include "ui/entry.h"
#include "ui/keys.h"
#include "ui/term/terminal_console.h"

namespace {

// The form writes straight into name, deduct and loss, so after read() they hold the entered
// values whichever key ended it. Only the returned key decides whether they reach the disk.
// Returns 1 when saving fails, else 0.
int run_form(cw::ui::Console& console, const cw::Clock& clock) {
  cw::ui::Screen& s = console.screen();
  s.set_color(cw::ui::color_setting("W+/B,W+/R"));
  s.clear();
  cw::ui::exploding_box(console, 5, 10, 13, 69,
                        {.frame = cw::ui::Frame::kDoubleSides, .shadow = true, .title = "Claim"});
  s.write(7, 13, "Insured Name:");
  s.write(9, 13, "Deductible:");
  s.write(11, 13, "Loss Date:");
  cw::ui::EntrySettings settings;
  // The settings hold a pointer to the caller's clock, so that clock has to outlive the form.
  settings.clock = &clock;
  settings.delimiters = true;
  std::string name(20, ' ');
  double deduct = 250;
  cw::Date loss;
  s.set_cursor_visible(true);
  cw::ui::Entry form(console, settings);
  form.field(7, 28, "MINSDNAME", name, "@!");
  form.field(9, 28, "MDEDUCT", deduct, "9999999.99");
  form.field(11, 28, "MLOSSDATE", loss);
  const int last = form.read();
  s.set_cursor_visible(false);
  if (last == cw::ui::key::kCtrlW) {
    cw::data::PosixFileSystem fs;
    std::unique_ptr<cw::data::File> f;
    // Width 10 with 2 decimals matches the 9999999.99 picture, so an untouched 250 is written as
    // 250.00 behind four blanks.
    const std::string text =
        "[" + name + "] [" + cw::str_number(deduct, 10, 2) + "] [" + loss.to_dbf() + "]\n";
    // The order matters: f is set by the open, and || stops at the first failure, so it is not
    // used after a failed open. A failure leaves at once, with no message and no wait for a key.
    if (!fs.open("SAVED.TXT", cw::data::OpenMode::kCreateNew, &f).ok() || !f->write_at(0, text.data(), text.size()).ok() ||
        !f->sync().ok())
      return 1;
    s.write(24, 0, "Saved. Press a key.");
  } else {
    s.write(24, 0, "Not saved. Press a key.");
  }
  // Holds the message on screen, since returning lets main tear the terminal down.
  console.wait_key();
  return 0;
}

// Returns 1 as soon as a table step fails, else the outcome of closing the work areas.
int run_browse(cw::ui::Console& console, const cw::Clock& clock) {
  cw::data::PosixFileSystem fs;
  cw::data::DataLocation location(fs, ".");
  cw::data::WorkAreas areas(location, clock);
  if (!areas.use("LINES", "LINES").ok()) {
    cw::data::TableLayout layout;
    if (!cw::data::TableLayout::make({{"CODE", 'C', 6, 0}, {"DESCRIPT", 'C', 30, 0}}, &layout).ok()) return 1;
    if (!areas.create_table("LINES", layout).ok()) return 1;
    // Stored backwards so that index order differs from record order: record 1 gets code 002000
    // and record 200 gets 000010.
    for (int i = 200; i >= 1; --i) {
      char code[16];
      // Zero padding makes character order equal numeric order: 000090 sorts before 000100, while
      // a bare 90 would sort after 100.
      std::snprintf(code, sizeof code, "%06d", i * 10);
      if (!areas.current()->append_blank().ok() || !areas.current()->replace("CODE", code).ok() ||
          !areas.current()->replace("DESCRIPT", "LINE " + std::to_string(i)).ok())
        return 1;
    }
    if (!areas.index_on("CODE", "LINES").ok()) return 1;
  }
  cw::data::Table& table = *areas.current();
  if (!table.go_top().ok()) return 1;
  cw::ui::Screen& s = console.screen();
  s.set_color(cw::ui::color_setting("+w/b,I"));
  s.clear();
  cw::ui::exploding_box(console, 2, 10, 22, 60, {.frame = cw::ui::Frame::kSingle, .shadow = true});
  // Six code characters and two blanks put the description in column 8 of the row, under
  // DESCRIPTION in the heading.
  cw::maint::TableCursor cursor(
      table, [](const cw::data::Table& t) { return t.text("CODE") + "  " + t.text("DESCRIPT"); }, "BROWSE");
  cw::ui::browse(console, cursor, cw::ui::BrowseArea{3, 11, 21, 59}, "CODE    DESCRIPTION", static_cast<char>(196),
                 [&](cw::ui::BrowseMode mode, int) {
                   // Esc leaves only when the browser reports a key; in other modes the last key
                   // may be an old one.
                   if (mode == cw::ui::BrowseMode::kKey && console.last_key() == cw::ui::key::kEsc)
                     return cw::ui::BrowseResult::kLeave;
                   // The record number is padded to 4 and codes have 6 digits, so each text fully
                   // covers the one before.
                   s.write(24, 0, "Record " + cw::str_number(table.recno(), 4, 0) + " code " + table.text("CODE"),
                           0x07);
                   return cw::ui::BrowseResult::kContinue;
                 });
  return areas.close_all().ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A missing argument becomes an empty mode and gets the usage text, printed before the console
  // takes over the terminal.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "form" && mode != "browse") {
    std::fprintf(stderr, "usage: cw_entry_demo form|browse\n");
    return 2;
  }
  cw::SystemClock clock;
  cw::term::TerminalConsole terminal(clock);
  terminal.console.screen().set_cursor_visible(false);
  return mode == "form" ? run_form(terminal.console, clock) : run_browse(terminal.console, clock);
}
