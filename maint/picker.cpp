/*
 * Runs a pick list as a browse over one work area's table, with a small state object that receives
 * each key from the browser. That object ends the browse on Enter or Esc and, where the index key
 * allows it, turns typed characters into seeks. The choice comes back as the table's current
 * record plus the console's last key, so callers read both after the list has closed. The estimate
 * and cost code lists only set up this picker; the estimate one also opens and closes its table.
 */
#include "maint/picker.h"

#include <algorithm>
#include <cctype>

#include "base/errors.h"
#include "maint/table_cursor.h"
#include "ui/boxes.h"
#include "schema/layouts.h"
#include "ui/browse.h"
#include "ui/dialogs.h"
#include "ui/entry.h"
#include "ui/message_rows.h"

namespace cw::maint {

namespace {

// The search text takes this many columns between "< " and " >", 6 + 4 = 10 in all, so the run of
// 10 frame characters that wipes it must change with this value.
constexpr size_t kMaxSearch = 6;

void check(const data::Status& st, const char* proc) { data::fatal_unless_ok(st, proc); }

// Search works on indexes whose key is text: every field of the key is a
// character field.
bool key_is_text(const data::Table& t) {
  // Without an index, or with a key expression that does not parse, search stays off and the list
  // can only be browsed.
  if (!t.has_index()) return false;
  data::KeyExpression key;
  if (!data::KeyExpression::parse(t.key_expression(), t.layout(), &key).ok()) return false;
  for (int i = 0; i < t.field_count(); ++i)
    if (key.uses_field(i) && t.layout().field(i).type != data::kCharField) return false;
  return true;
}

// The state of one picker run that its action function works on.
struct Picker {
  ui::Console& console;
  data::Table& table;
  bool search_enabled;
  std::string srchstr;
  int toprow, mid;
  ui::ColorSetting box_color;

  // Shows the search text in the box's top edge and seeks it (FINDIT).
  ui::BrowseResult findit() {
    ui::Screen& s = console.screen();
    const auto previous = s.set_color(box_color);
    if (!srchstr.empty()) {
      std::string shown = srchstr;
      shown.resize(kMaxSearch, ' ');
      s.write(toprow, mid, "< " + shown + " >");
    } else {
      s.write(toprow, mid, std::string(10, static_cast<char>(205)));
    }
    s.set_color(previous);
    // The seek moves the table under the browser, hence the reread. It also runs when the text did
    // not change, as after Backspace on an empty text or a seventh character.
    check(table.seek(srchstr), "FINDIT");
    return ui::BrowseResult::kReread;
  }

  // The browser's action function (HELPACT).
  ui::BrowseResult helpact(ui::BrowseMode mode) {
    const int key = console.last_key();
    if (mode != ui::BrowseMode::kKey) return ui::BrowseResult::kContinue;
    if (key == ui::key::kEsc || key == ui::key::kEnter) return ui::BrowseResult::kLeave;
    if (key == ui::key::kBackspace && search_enabled) {
      if (!srchstr.empty()) srchstr.pop_back();
      return findit();
    }
    // Codes 32 to 122 are taken, blank to "z", and letters go in as capitals: typing "ab1" seeks
    // "AB1".
    if (key > 31 && key < 123 && search_enabled) {
      if (srchstr.size() < kMaxSearch) srchstr += static_cast<char>(std::toupper(key));
      return findit();
    }
    return ui::BrowseResult::kContinue;
  }
};

// The program's pick lists: a code field and the record's description, in
// the error colours.
PickList code_and_description(int area, std::string code_field, std::string head1, std::string head2,
                              const ui::ColorScheme& colors, ui::BrowseArea box) {
  PickList list;
  list.area = area;
  // The field name is captured by value because the column function is called after this helper
  // has returned.
  list.field1 = [code_field](const data::Table& t) { return t.text(code_field); };
  list.head1 = std::move(head1);
  list.field2 = [](const data::Table& t) { return t.text("DESCRIPT"); };
  list.head2 = std::move(head2);
  list.box_color = colors.errcolor;
  list.top = box.top, list.left = box.left, list.bottom = box.bottom, list.right = box.right;
  return list;
}

}  // namespace

void pick_from_list(ui::Console& console, data::WorkAreas& data, const ui::ColorScheme& colors, const PickList& list) {
  ui::Screen& s = console.screen();
  const ui::SavedRegion lastline = s.save(24, 0, 24, 79);
  ui::ActiveField* field = console.active_field();
  const int wk_area = data.selected();

  check(data.select(list.area), "HELPLOOK");
  data::Table* table = data.current();
  if (!table) throw FatalError("HELPLOOK", "database required");

  static const ui::ColorSetting kPickerBox = ui::color_setting("+w/b");
  const ui::ColorSetting box_color = list.box_color ? *list.box_color : kPickerBox;

  // One column: the first field, blanks up to the width of the table's first
  // field (or of the first heading), then the second field.
  RowFunction row = list.field1;
  std::string heading = list.head1;
  if (list.field2) {
    // The width comes from field 0 of the table, whichever field the first column shows. With that
    // field 8 wide and a heading of 6, span is 8: a 5-character value gets 8 - 5 + 1 = 4 blanks
    // and the second column starts at offset 9. A value longer than span gets no blank.
    const int first_width = table->field_count() > 0 ? table->layout().field(0).width : 0;
    const int span = std::max(first_width, static_cast<int>(list.head1.size()));
    row = [f1 = list.field1, f2 = list.field2, span](const data::Table& t) {
      std::string a = f1(t);
      const int sp = std::max(0, span - static_cast<int>(a.size()) + 1);
      return a + std::string(static_cast<size_t>(sp), ' ') + f2(t);
    };
    heading = list.head1 + " " + list.head2;
  }

  // Reaches one row and two columns past the box, so that the restore also removes its shadow.
  const ui::SavedRegion buff1 = s.save(list.top, list.left, list.bottom + 1, list.right + 2);
  const int mid = list.left + (list.right - list.left) / 2 - 4;
  check(table->go_top(), "HELPLOOK");

  const auto oldcolor = s.set_color(box_color);
  ui::exploding_box(console, list.top, list.left, list.bottom, list.right,
                    {.frame = ui::Frame::kDoubleSides, .shadow = true});
  ui::show_bottom_message(s, colors, "Move highlight bar to selection and press Enter");

  Picker picker{console, *table, key_is_text(*table), "", list.top, mid, box_color};
  TableCursor cursor(*table, row, "HELPLOOK");
  ui::browse(console, cursor, ui::BrowseArea{list.top + 1, list.left + 1, list.bottom - 1, list.right - 1},
             heading, static_cast<char>(196),
             [&picker](ui::BrowseMode mode, int) { return picker.helpact(mode); });

  s.set_color(oldcolor);
  s.restore(buff1);
  s.restore(lastline);

  // The table still stands on the record where the browse ended, so the value is read from there;
  // with no active field, nothing is assigned.
  if (console.last_key() != ui::key::kEsc && field) field->assign(list.field1(*table));
  check(data.select(wk_area), "HELPLOOK");
}

void pick_estimate(ui::Console& console, data::WorkAreas& data, const ui::ColorScheme& colors, std::string* estnumb,
                   std::string* edescript) {
  const int area = data.selected();
  *estnumb = std::string(8, ' ');
  check(data.use("ES_IDENT", "ES_ESTX"), "ESTSTART");
  check(data.current()->go_top(), "ESTSTART");
  // The picker gets the area the register was opened in and reselects it at the end, so the
  // current table is still the register when the two texts are read, which must happen before the
  // close.
  pick_from_list(console, data, colors,
                 code_and_description(area, "EST_NO", "EST NO", "DESCRIPTION", colors, ui::BrowseArea{2, 10, 22, 70}));
  *estnumb = data.current()->text("EST_NO");
  *edescript = data.current()->text("DESCRIPT");
  check(data.close(), "ESTSTART");
  check(data.select(area), "ESTSTART");

  // A number that cannot name the estimate's files (another program may
  // have stored "../UP") is refused here, as a cancel, before any module
  // builds a file name from it.
  if (console.last_key() != ui::key::kEsc && !ui::is_blank(*estnumb) &&
      !estimate_number_names_files(console, colors, *estnumb)) {
    *estnumb = std::string(8, ' ');
    *edescript = std::string();
    // The list ended with a key other than Esc, so the last key is overwritten for callers that
    // test it.
    console.set_last_key(ui::key::kEsc);
  }
}

bool estimate_number_names_files(ui::Console& console, const ui::ColorScheme& colors, const std::string& number) {
  std::string name;
  if (data::estimate_file_name(number, &name).ok()) return true;
  std::string shown = number;
  // Trailing blanks are cut for the message only. For an all-blank number the search gives npos,
  // and npos + 1 wraps to 0, so the whole text is erased.
  shown.erase(shown.find_last_not_of(' ') + 1);
  ui::show_error(console, "Estimate number " + shown + " cannot name its files!",
                 ui::PopupColors::both(colors.errcolor));
  return false;
}

void pick_cost_code(ui::Console& console, data::WorkAreas& data, const ui::ColorScheme& colors) {
  pick_from_list(
      console, data, colors,
      code_and_description(5, "COSTCODE", "COSTCODE", "  DESCRIPTION", colors, ui::BrowseArea{5, 14, 20, 66}));
}

}  // namespace cw::maint
