/*
 * Row 24 is painted in layers: the pattern over the full row, the words in the menu colour, then
 * the key letters in a second colour over the blanks left for them. The browse legends hand their
 * columns to one shared painter, and a module's menu number picks among them. The two form runners
 * save the area below row 0, draw their bottom row, call the form and put the area back.
 */
#include "ui/key_legends.h"

#include <utility>
#include <vector>

#include "ui/message_rows.h"

namespace cw::ui {

namespace {

struct KeyPiece {
  int col;
  const char* text;
};

// The pattern row, the base text (the words without their key letters) and
// the key letters in their own colour, filling the gaps of the base text.
void legend(Screen& screen, const ColorScheme& colors, int base_col, const char* base,
            const std::vector<KeyPiece>& keys) {
  // The first colour change yields the caller's colours, so putting them back at the end undoes
  // both changes.
  const auto previous = screen.set_color(colors.menucolor);
  screen.write(24, 0, pattern_row());
  screen.write(24, base_col, base);
  screen.set_color(colors.redonwhite);
  for (const auto& k : keys) screen.write(24, k.col, k.text);
  screen.set_color(previous);
}

}  // namespace

void master_browse_legend(Screen& screen, const ColorScheme& colors) {
  // Key columns are screen columns, not offsets into the text: the base starts at 21, so the blank
  // before "dit" at offset 7 is column 28, where E goes.
  legend(screen, colors, 21, "  dd    dit    elete          to exit ",
         {{22, "A"}, {28, "E"}, {35, "D"}, {45, "<Esc>"}});
}

void cost_code_browse_legend(Screen& screen, const ColorScheme& colors) {
  legend(screen, colors, 8, "  dd    dit    elete    eplicate    lock/delete         to exit ",
         {{9, "A"}, {15, "E"}, {22, "D"}, {31, "R"}, {43, "B"}, {58, "<Esc>"}});
}

void line_browse_legend(Screen& screen, const ColorScheme& colors) {
  legend(screen, colors, 10, "  dd   dit   elete   eplicate  a pend   otals        to exit ",
         {{11, "A"}, {16, "E"}, {22, "D"}, {30, "R"}, {42, "P"}, {49, "T"}, {57, "<Esc>"}});
}

bool legend_by_number(int legend_level, Screen& screen, const ColorScheme& colors) {
  switch (legend_level) {
    case 5: master_browse_legend(screen, colors); return true;
    case 6: cost_code_browse_legend(screen, colors); return true;
    case 7: line_browse_legend(screen, colors); return true;
    default: return false;
  }
}

void run_form_with_save_legend(Screen& screen, const ColorScheme& colors, const EntryFormProc& form) {
  const ui::SavedRegion beforeadd = screen.save(1, 0, 24, 79);
  screen.set_color(colors.menucolor);
  screen.write(24, 0, pattern_row());
  screen.write(24, 25, "save edits         exit without saving ");
  // Holds the menu colours, which are in force again when the inverse colour is applied.
  const auto menu = screen.set_color(colors.redonwhite);
  screen.write(24, 15, " <Ctrl-W> ");
  screen.write(24, 38, "<Esc>");
  screen.set_color(menu);
  screen.set_color(inverse_color());
  form();
  screen.restore(beforeadd);
}

void run_form_over_pattern_row(Screen& screen, const ColorScheme& colors, const EntryFormProc& form) {
  const ui::SavedRegion beforeadd = screen.save(1, 0, 24, 79);
  screen.set_color(colors.menucolor);
  screen.write(24, 0, pattern_row());
  form();
  screen.restore(beforeadd);
}

}  // namespace cw::ui
