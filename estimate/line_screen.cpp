/*
 * Puts the frames, labels and values of an estimate line at fixed places on a text screen and
 * switches the entry cursor. The draw functions share one helper that restores the caller's
 * colour, and the show functions then write values in whatever colour is current. A frame
 * therefore has to be drawn before the values that stand in it. The three amounts are computed
 * afresh from quantity, unit cost and depreciation each time they are shown.
 */
#include "estimate/line_screen.h"

#include "base/line_amounts.h"
#include "base/number_format.h"
#include "schema/layouts.h"
#include "ui/boxes.h"
#include "ui/dialogs.h"
#include "ui/message_rows.h"
#include "ui/picture.h"

namespace cw::estimate {

namespace {

struct Box {
  int top, left, bottom, right;
};

struct Label {
  int row, col;
  const char* text;
};

// Frames of box type 4 without animation or shadow, then the labels in the
// panel colour.
void frames(ui::Console& console, const ui::ColorScheme& colors, std::initializer_list<Box> boxes,
            std::initializer_list<Label> labels) {
  // The boxes come first, because the labels are written into their interior.
  for (const auto& b : boxes)
    ui::exploding_box(console, b.top, b.left, b.bottom, b.right, {.frame = ui::Frame::kDoubleSides});
  ui::Screen& s = console.screen();
  const auto previous = s.set_color(colors.panelcolor);
  for (const auto& l : labels) s.write(l.row, l.col, l.text);
  s.set_color(previous);
}

}  // namespace

const ui::ColorSetting& line_browse_colors(bool is_color) {
  // Both settings are built on the first call and live until the program ends, so the returned
  // reference stays valid.
  static const ui::ColorSetting kOnColor = ui::color_setting("+w/b,I"), kOnMono = ui::color_setting("+w/n,I");
  return is_color ? kOnColor : kOnMono;
}

void draw_phase_frame(ui::Console& console, const ui::ColorScheme& colors) {
  // Each label leaves one free column before its value: "Description:" fills columns 28 to 39 and
  // the value starts at 41. Its 24 characters end at 64, inside the border at 68.
  frames(console, colors, {{3, 12, 5, 68}}, {{4, 15, "Phase:"}, {4, 28, "Description:"}});
  ui::show_bottom_message(console.screen(), colors, "'Phase' to identify physical location (room, etc.) or work phase");
}

void draw_code_frame(ui::Console& console, const ui::ColorScheme& colors) {
  frames(console, colors, {{7, 2, 9, 77}}, {{8, 3, "Costcode:"}, {8, 18, "Trade:"}, {8, 29, "Descr:"}});
}

void draw_quantity_frames(ui::Console& console, const ui::ColorScheme& colors) {
  // The labels from "Unit Cost:" to "Adjusted Cost:" are padded to 17 characters, so their colons
  // line up in column 60.
  frames(console, colors, {{11, 42, 18, 77}, {20, 2, 22, 77}},
         {{12, 46, "Qty:"},
          {12, 64, "Unit:"},
          {13, 44, "       Unit Cost:"},
          {14, 44, "         Depr(%):"},
          {15, 44, "Replacement Cost:"},
          {16, 44, "    Depreciation:"},
          {17, 44, "   Adjusted Cost:"},
          {21, 4, "Notes:"}});
}

void show_phase(ui::Screen& s, const LineValues& line) {
  s.write(4, 22, ui::format_text(line.phase, "@!"));
  s.write(4, 41, ui::format_text(line.phase_desc, "@!"));
}

void show_code(ui::Screen& s, const LineValues& line) {
  s.write(8, 13, line.costcode);
  s.write(8, 25, line.trade);
  // A description of 40 characters fills columns 36 to 75, just short of the frame's border at 77.
  s.write(8, 36, ui::format_text(line.descript, "@!"));
}

void show_amounts(ui::Screen& s, double qty, double unitcost, double deprec) {
  // The amounts of the values as the line will store them.
  const data::TableLayout& layout = data::estimate_layout();
  // Brings a value to the number of decimals of its table field, so that the amounts agree with
  // those computed later from the saved record. The name must be a field of the estimate layout,
  // since the result of find is used directly as an index.
  auto stored = [&layout](double value, const char* field) {
    return decimal_of(value, layout.field(layout.find(field)).decimals);
  };
  const LineAmounts a = line_amounts(stored(qty, "QTY"), stored(unitcost, "UNITCOST"), stored(deprec, "DEPREC"));
  // Ten characters from column 63 end at 72, inside the border at 77.
  s.write(15, 63, str_number(a.replacement, 10));
  s.write(16, 63, str_number(a.depreciation, 10));
  s.write(17, 63, str_number(a.acv, 10));  // the picture "9999999.99" is the 10.2 format
}

void show_quantities(ui::Screen& s, const LineValues& line) {
  // Places and pictures are the same as in the form's quantity step. Change them together, or a
  // line will look different when browsed and when edited.
  s.write(12, 53, ui::format_number(line.qty, "99999.99"));
  s.write(12, 70, ui::format_text(line.unit, "@!"));
  s.write(13, 64, ui::format_number(line.unitcost, "999999.99"));
  s.write(14, 70, ui::format_number(line.deprec, "999"));
  s.write(14, 74, "%");
  show_amounts(s, line.qty, line.unitcost, line.deprec);
}

void show_notes(ui::Screen& s, const LineValues& line) { s.write(21, 11, ui::format_text(line.notes, "@!")); }

void show_cursor(ui::Screen& s) {
  s.set_cursor_visible(true);
  ui::set_cursor_lines(s, 6, 7);
}

void hide_cursor(ui::Screen& s) {
  // The cursor's shape is changed along with its visibility. Making it visible alone would not
  // bring the entry shape back, which is why show_cursor sets both.
  ui::set_cursor_lines(s, 32, 0);
  s.set_cursor_visible(false);
}

}  // namespace cw::estimate
