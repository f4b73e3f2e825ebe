/*
 * Runs the browse over one master table and carries out the actions its keys ask for.
 * run_master_browse opens the table in work area 1, checks its fields, hands over to MasterBrowse
 * and closes the table again. There the browser calls acts for each event; act picks the action
 * from the last key, and its result tells the browser to go on, reread or leave. The actions work
 * on the table's current record, borrow the screen for their boxes and put it back. Deletions and
 * replication commit here, while adding and editing leave the saving to the forms.
 */
#include "maint/master_browse.h"

#include <cctype>
#include <string>
#include <vector>

#include "base/errors.h"
#include "schema/layouts.h"
#include "maint/code_forms.h"
#include "maint/ident_form.h"
#include "maint/master_form.h"
#include "maint/table_cursor.h"
#include "maint/vendor_form.h"
#include "ui/boxes.h"
#include "ui/browse.h"
#include "ui/dialogs.h"
#include "ui/key_legends.h"
#include "ui/message_rows.h"

namespace cw::maint {

namespace {

using ui::BrowseMode;
using ui::BrowseResult;
namespace key = ui::key;

// The browse's colours: its text (SAYCOLOR) with entries in inverse ("I").
const ui::ColorSetting kBrowseOnColor = ui::color_setting("+w/b,I");
// The same bright white text, on black in place of blue.
const ui::ColorSetting kBrowseOnMono = ui::color_setting("+w/n,I");
constexpr const char* kConfirmDeletion = "Confirm deletion";
constexpr const char* kDeleting = "Deleting ..";

// Removes trailing blanks only, so a padded field and a short string compare equal; a string of
// blanks becomes empty.
std::string trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// Null for kNone, which makes run_master_browse skip the field check.
const data::TableLayout* expected_layout(data::EntryForm form) {
  switch (form) {
    case data::EntryForm::kIdent: return &data::es_ident_layout();
    case data::EntryForm::kTrade: return &data::es_trade_layout();
    case data::EntryForm::kCostcode: return &data::es_costh_layout();
    case data::EntryForm::kVendor: return &data::es_vend_layout();
    case data::EntryForm::kNone: break;
  }
  return nullptr;
}

// One browse: the state ACTS works on.
class MasterBrowse {
 public:
  // The environment, the parameters and the estimate are held by reference and must outlive this
  // object; the colours are copied.
  MasterBrowse(ModuleEnv& env, const data::ModuleParams& params, CurrentEstimate& estimate,
               const ui::ColorSetting& browse_colors)
      : env_(env), params_(params), estimate_(estimate), browse_colors_(browse_colors) {}

  // ITEMBROW.
  void run() {
    ui::Screen& s = env_.screen();
    const ui::ColorPair before = s.colors();
    ui::legend_by_number(params_.legend_level, s, env_.colors);
    // Set before the box is drawn, so that the box and the rows in it share the browse colours.
    s.set_color(browse_colors());
    const data::BoxCorners& box = params_.box;
    ui::exploding_box(env_.console, box.top, box.left, box.bottom, box.right,
                      {.frame = ui::Frame::kSingle, .delay = 1, .shadow = true});
    const auto& row = params_.browse_row;
    // The row function is borrowed from params_, which outlives both the cursor and the browser.
    TableCursor cursor(table(), [&row](const data::Table& t) { return row(t.record()); }, "MANITEM");
    ui::Browser browser(env_.console, cursor,
                        ui::BrowseArea{box.top + 1, box.left + 1, box.bottom - 1, box.right - 1}, params_.heading,
                        static_cast<char>(196), [this](BrowseMode mode, int) { return acts(mode); });
    // The actions ask the browser for the highlighted row while it runs, so the pointer is set
    // before run and cleared before the local browser goes away.
    browser_ = &browser;
    browser.run();
    browser_ = nullptr;
    s.set_color(before);
  }

 private:
  data::Table& table() { return *env_.data.current(); }
  const ui::ColorSetting& browse_colors() const { return browse_colors_; }
  // Gates B and R, whose code names cost code fields: a module with this level must browse a table
  // that has them.
  bool level6() const { return params_.legend_level == 6; }

  // ACTS: every branch ends in the browse colours.
  BrowseResult acts(BrowseMode mode) {
    const BrowseResult result = act(mode);
    // delete_record leaves the deletion colour set, and this line takes it back.
    env_.screen().set_color(browse_colors());
    return result;
  }

  BrowseResult act(BrowseMode mode) {
    if (mode != BrowseMode::kKey) return BrowseResult::kContinue;
    const int k = env_.console.last_key();
    // Key codes outside 1 to 127 become 0, so toupper gets only values it accepts and a special
    // key cannot pass for a letter: 'd' gives 'D', a negative code gives 0.
    const int letter = (k > 0 && k < 128) ? std::toupper(k) : 0;
    if (k == key::kEsc) return BrowseResult::kLeave;
    if (k == key::kEnter) {
      // Enter does nothing to the record; the browser gets Left and Down as if they had been
      // typed.
      env_.console.push_keys({key::kLeft, key::kDown});
      return BrowseResult::kContinue;
    }
    if (letter == 'B' && level6()) return block_delete();
    if (letter == 'D') return delete_record();
    if (letter == 'R' && level6()) return replicate();
    if (letter == 'A') return add();
    if (letter == 'E') {
      // The rows are reread even when the form was left without saving.
      run_form(false, {});
      return BrowseResult::kReread;
    }
    return BrowseResult::kContinue;
  }

  // NEWSTATUS with the module's form (ADD_EDIT).
  void run_form(bool adding, const std::string& new_estimate_number) {
    // The one-line forms lay their box over this row, so it is taken before the form draws.
    FormCall call{adding, browser_->highlight_screen_row(), new_estimate_number};
    ui::run_form_with_save_legend(env_.screen(), env_.colors, [&] {
      switch (params_.form) {
        case data::EntryForm::kIdent:
          // The form stands on the left of && so that it runs for a new estimate as well as for an
          // edit.
          if (edit_identification(env_, call) && !call.adding) follow_current_estimate();
          break;
        case data::EntryForm::kTrade: edit_trade(env_, call); break;
        case data::EntryForm::kCostcode: edit_cost_code(env_, call); break;
        case data::EntryForm::kVendor: edit_vendor(env_, call); break;
        case data::EntryForm::kNone: break;
      }
    });
  }

  // A new description of the current estimate is the one shown from now on.
  void follow_current_estimate() {
    // Both sides are trimmed, so "AB12    " in the register matches AB12; at the end of the table
    // there is no record to compare.
    if (!table().eof() && trimmed(table().text("EST_NO")) == trimmed(estimate_.number))
      estimate_.description = table().text("DESCRIPT");
  }

  BrowseResult add() {
    // Only an identification needs a number before its form opens; the other forms take their code
    // as an entry.
    if (params_.form != data::EntryForm::kIdent) {
      run_form(true, {});
      return BrowseResult::kContinue;
    }
    ui::Screen& s = env_.screen();
    std::string number(8, ' ');
    // Covers the entry box with its shadow and the bottom rows, and is restored at the single exit
    // below, whichever way the entry ended.
    const ui::SavedRegion under = s.save(11, 1, 24, 79);
    const auto previous = s.set_color(env_.colors.menucolor);
    ui::show_bottom_message(s, env_.colors, "Alphanumeric field, max 8 digits long");
    ui::set_cursor_lines(s, 6, 7);
    ui::exploding_box(env_.console, 11, 24, 13, 55, {.frame = ui::Frame::kDoubleSides, .shadow = true});
    s.write(12, 28, "Estimate Number:");
    // The number is also the name of the estimate's two files: one that
    // would name a file elsewhere, or one of the program's own, is refused
    // with the reason, and the cursor stays in the entry.
    ui::read_field(env_.console, env_.entry, 12, 45, number, "@!", [&] {
      // A blank number is refused without a message.
      if (ui::is_blank(number)) return false;
      std::string name;
      // Only the status matters here; the name itself is thrown away.
      if (data::estimate_file_name(number, &name).ok()) return true;
      ui::show_error(env_.console,
                  data::is_program_file_name(trimmed(number)) ? "The program keeps a file of that name"
                                                               : "Use only letters, digits, - and _",
                  ui::PopupColors::both(env_.colors.errcolor));
      return false;
    });
    // Taken straight after the entry, before a later call can change the last key.
    const bool left_with_esc = env_.console.last_key() == key::kEsc;
    ui::set_cursor_lines(s, 32, 0);
    s.set_color(previous);
    if (!left_with_esc) {
      // The look-up comes before the form, so nobody fills in a whole screen for a number that is
      // already used.
      if (estimate_number_taken(env_.data, s, number)) {
        ui::show_error(env_.console, "Duplicate file number!", ui::PopupColors::both(env_.colors.errcolor));
      } else {
        run_form(true, number);
      }
    }
    s.restore(under);
    return BrowseResult::kContinue;
  }

  BrowseResult delete_record() {
    ui::Screen& s = env_.screen();
    const ui::SavedRegion under = s.save(1, 0, 24, 79);
    s.set_color(env_.colors.delcolor);
    const int cur_row = browser_->highlight_screen_row();
    data::Table& t = table();
    switch (params_.form) {
      case data::EntryForm::kIdent:
        // The full-screen previews need their frame drawn first; the one-line ones draw their own
        // box.
        idheads(env_);
        idsays(s, t);
        break;
      case data::EntryForm::kTrade: trade_says(env_, cur_row, t); break;
      case data::EntryForm::kCostcode: costcode_says(env_, cur_row, t); break;
      case data::EntryForm::kVendor:
        vendheads(env_);
        vendsays(s, t);
        break;
      case data::EntryForm::kNone: break;
    }
    ui::clear_bottom_message(s, env_.colors);
    // The question comes up even on an empty table, but with no record a yes deletes nothing.
    if (ui::ask_yes_no(env_.console, kConfirmDeletion, "") && !t.eof()) {
      // Copied now, because after the pack the current record is no longer the deleted one.
      const std::string est_no = params_.form == data::EntryForm::kIdent ? t.text("EST_NO") : std::string();
      ui::show_wait_box(env_.console, env_.waitbox, kDeleting);
      const uint32_t recno = t.recno();
      // delete_record runs first, as an argument, and its status goes in with the record number,
      // so the helper knows both the outcome and which record to take back.
      data::Status st = pack_or_take_back(t, t.delete_record(), {recno});
      // The files go only once the record is out of the register without error; a failed pack
      // leaves them in place.
      if (st.ok() && params_.form == data::EntryForm::kIdent) st = erase_estimate(est_no);
      if (st.ok()) st = env_.data.commit();  // the commit point of the deletion
      ui::hide_wait_box(env_.console, env_.waitbox);
      if (!st.ok()) report_failure(env_, st);
    }
    s.restore(under);
    return BrowseResult::kReread;
  }

  // The deleted estimate's table and then its index. A number that could
  // not name files of this program never had any.
  data::Status erase_estimate(const std::string& est_no) {
    std::string name;
    if (!data::estimate_file_name(est_no, &name).ok()) return data::Status::Ok();
    // Without this the run would go on naming an estimate whose files are gone; eight blanks mean
    // that none is picked.
    if (trimmed(estimate_.number) == name) estimate_ = CurrentEstimate{std::string(8, ' '), {}};
    return data::delete_estimate_files(env_.data.location(), est_no);
  }

  BrowseResult replicate() {
    data::Table& t = table();
    if (t.eof()) return BrowseResult::kReread;  // no record to copy
    data::RecordDraft copy = data::RecordDraft::blank(t.layout(), t.name());
    // The chain relies on a new Status being OK. After a failure the later steps are skipped, so
    // the first error is the one reported and nothing is committed.
    data::Status st;
    for (const char* f : {"COSTCODE", "TRADE", "DESCRIPT", "UNIT"})
      if (st.ok()) st = copy.set(f, t.text(f));
    if (st.ok()) st = copy.set("UNITCOST", t.number("UNITCOST"));
    // The copy keeps the same COSTCODE, so two records carry that code until one is edited.
    if (st.ok()) st = t.append_copy(copy.record());
    if (st.ok()) st = check_still_on_disk(env_, t);
    if (st.ok()) st = env_.data.commit();  // the commit point of the new record
    if (!st.ok()) report_failure(env_, st);
    return BrowseResult::kReread;
  }

  BrowseResult block_delete() {
    ui::Screen& s = env_.screen();
    // The box spans rows 9 to 15 and columns 25 to 55; the extra row and two columns are for its
    // shadow.
    const ui::SavedRegion box_area = s.save(9, 25, 16, 57);
    const ui::SavedRegion row24 = s.save(24, 0, 24, 79);
    std::string from_code(4, ' '), thru_code(4, ' ');
    const auto previous = s.set_color(env_.colors.menucolor);
    ui::set_cursor_lines(s, 6, 7);
    ui::exploding_box(env_.console, 9, 25, 15, 55, {.frame = ui::Frame::kDoubleSides, .shadow = true});
    s.write(9, 34, "Block delete");
    s.write(11, 31, "From costcode:");
    s.write(13, 31, "Thru costcode:");
    ui::Entry entry(env_.console, env_.entry);
    entry.field(11, 46, "FROMCODE", from_code, "@!");
    entry.field(13, 46, "THRUCODE", thru_code, "@!");
    const int last = entry.read();
    ui::set_cursor_lines(s, 32, 0);
    s.set_color(previous);
    ui::clear_bottom_message(s, env_.colors);
    // A blank end cancels and is not read as an open range. Blanks sort before letters and digits,
    // so a blank start would otherwise take in all such codes up to the other end.
    if (last == key::kEsc || ui::is_blank(from_code) || ui::is_blank(thru_code)) {
      s.restore(box_area);
      s.restore(row24);
      return BrowseResult::kContinue;
    }
    if (ui::ask_yes_no(env_.console, kConfirmDeletion, "")) {
      ui::show_wait_box(env_.console, env_.waitbox, kDeleting);
      // The wait box is hidden again before any error is reported, whether or not the pack worked.
      data::Status st = delete_range(from_code, thru_code);
      if (st.ok()) st = env_.data.commit();  // the commit point of the block delete
      ui::hide_wait_box(env_.console, env_.waitbox);
      if (!st.ok()) report_failure(env_, st);
    }
    s.restore(box_area);
    s.restore(row24);
    return BrowseResult::kReread;
  }

  // Every cost code from `from` to `thru`, both included, compared
  // character by character on the blank-padded codes, as the index orders
  // them; the pack runs in any case. The range goes in the same one
  // rewrite as the pack, so a crash leaves the block delete wholly done or
  // not done at all.
  data::Status delete_range(const std::string& from, const std::string& thru) {
    return table().pack([&](const data::Record& r) {
      const std::string code = r.text("COSTCODE");
      // A blank sorts before a digit: from "01  " to "02  " takes "01  ", "0150" and "02  ", but
      // not "0200". When the start sorts after the end no code matches.
      return code >= from && code <= thru;
    });
  }

  ModuleEnv& env_;
  const data::ModuleParams& params_;
  CurrentEstimate& estimate_;
  ui::ColorSetting browse_colors_;
  // Null except while run is in the browser, the only time the actions are called.
  ui::Browser* browser_ = nullptr;
};

}  // namespace

// Answers whether the current table's index finds testitem, then puts the work area, the record
// and the screen cursor back, so a caller can ask in the middle of a browse. It needs an open
// table; a failed seek or return is fatal, since the browse could not go on from an unknown
// record.
bool key_in_index(data::WorkAreas& data, ui::Screen& screen, std::string_view testitem) {
  const int area = data.selected();
  data::Table* t = data.current();
  if (!t) throw FatalError("DUP_ENTRY", "database required");
  // Noted before the seek moves the table.
  const uint32_t recno = t->recno();
  const int row = screen.cursor_row(), col = screen.cursor_col();
  bool found = false;
  data::fatal_unless_ok(t->seek(testitem, &found), "DUP_ENTRY");
  data::fatal_unless_ok(data.select(area), "DUP_ENTRY");
  data::fatal_unless_ok(data.current()->go_to(recno), "DUP_ENTRY");
  screen.set_cursor(row, col);
  return found;
}

bool estimate_number_taken(data::WorkAreas& data, ui::Screen& screen, std::string_view number) {
  // Every spelling of the number's letters in upper and lower case: at
  // most 2^8 look-ups, each one seek.
  std::vector<size_t> letters;
  // Only the positions of ASCII letters are kept; digits and other characters are the same in each
  // spelling.
  for (size_t i = 0; i < number.size(); ++i) {
    const char c = number[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) letters.push_back(i);
  }
  std::string spelled(number);
  // Each bit of mask picks the case of one letter. For "AB1" the masks 0 to 3 try AB1, aB1, Ab1
  // and ab1; a number without letters gets one look-up.
  for (uint32_t mask = 0; mask < (1u << letters.size()); ++mask) {
    for (size_t b = 0; b < letters.size(); ++b) {
      char& c = spelled[letters[b]];
      // The letter may be lower case from the round before, so it goes back to upper case before
      // the bit is applied.
      const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      c = (mask >> b) & 1 ? static_cast<char>(upper + 32) : upper;
    }
    if (key_in_index(data, screen, spelled)) return true;
  }
  return false;
}

// The table is closed and the cursor put back whether the browse ran or the field check failed;
// fatal errors do not come back here.
void run_master_browse(ModuleEnv& env, const data::ModuleParams& params, CurrentEstimate& estimate) {
  ui::Screen& s = env.screen();
  const int cursor_row_before = s.cursor_row(), cursor_col_before = s.cursor_col();
  data::fatal_unless_ok(env.data.select(1), "MANITEM");
  data::fatal_unless_ok(env.data.use(params.cur_base, params.cur_index), "MANITEM");
  data::Status st = data::Status::Ok();
  // A table whose fields do not fit the form is reported and not browsed, because the forms and
  // previews read fields by name.
  if (const data::TableLayout* expected = expected_layout(params.form)) st = data::check_fields(*env.data.current(), *expected);
  if (st.ok()) data::fatal_unless_ok(env.data.current()->go_top(), "MANITEM");
  // The cursor's shape is kept as well as its place, since the number entry and the block delete
  // change it.
  const int cursor_top_before = ui::cursor_top_line(s), cursor_bottom_before = ui::cursor_bottom_line(s);
  const ui::ColorSetting& browse_colors = env.console.is_color() ? kBrowseOnColor : kBrowseOnMono;
  s.clear_rect(24, 0, 24, 79);
  if (st.ok()) {
    MasterBrowse(env, params, estimate, browse_colors).run();
  } else {
    report_failure(env, st);
  }
  // Closes on both paths, so the next module starts with no table open.
  data::fatal_unless_ok(env.data.close_all(), "MANITEM");
  s.set_cursor(cursor_row_before, cursor_col_before);
  ui::set_cursor_lines(s, cursor_top_before, cursor_bottom_before);
}

}  // namespace cw::maint
