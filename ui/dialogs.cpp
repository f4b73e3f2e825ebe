#include "ui/dialogs.h"

#include <algorithm>

#include "ui/keys.h"

namespace cw::ui {

namespace {

// The left column of a pop-up centred on the 80-column screen for a text of
// `length` characters: half of what is left of 74 columns, so it may end in
// one half. A text too long for the screen gets a box from edge to edge
// instead of one that starts off the screen and so draws no frame at all.
Coord popup_left(int length) { return std::max(0, 74 - length) / 2.0; }

int length_of(std::string_view s) { return static_cast<int>(s.size()); }

// The dialogs' own colours, each a colour display's and a monochrome one's.
struct DisplayColors {
  ColorSetting color, mono;
  const ColorSetting& on(const Console& console) const { return console.is_color() ? color : mono; }
};
const ColorSetting kWaitBox = color_setting("+GR/N");
const ColorSetting kWaitText = color_setting("+GR*/N");
const DisplayColors kQuestionBox{color_setting("W/RB"), color_setting("W/N")};
const DisplayColors kErrorBox{color_setting("W/R"), color_setting("W/N")};
const DisplayColors kAlarmText{color_setting("+W/R"), color_setting("+W/N")};

}  // namespace

bool show_wait_box(Console& console, WaitBoxState& state, std::string_view message) {
  Screen& screen = console.screen();
  const ColorPair previous = screen.set_color(kWaitBox);
  state.shown_once = true;
  state.left = popup_left(length_of(message));
  state.right = 79 - state.left;
  state.under = screen.save(11, whole(state.left), 14, whole(state.right + 2));
  shadowed_box(screen, 11, state.left, 13, state.right);
  screen.set_color(kWaitText);
  screen.write(12, whole(state.left + 3), message);
  console.tone(800, 1);
  console.tone(1600, 1);
  screen.set_color(previous);
  // The box announces work that reads no key, and the screen is otherwise
  // presented only when a key is awaited: show it now, or the user would
  // never see it.
  console.present();
  return true;
}

bool hide_wait_box(Console& console, WaitBoxState& state) {
  if (!state.shown_once) return true;
  console.tone(1600, 1);
  console.tone(800, 1);
  console.screen().restore(state.under);
  return true;
}

bool ask_yes_no(Console& console, std::string_view message, std::string_view message2, const PopupColors& colors) {
  Screen& screen = console.screen();
  const bool two_lines = !message2.empty();
  const int top = two_lines ? 19 : 20;
  std::string line1(message), line2(message2);
  Coord left;
  if (two_lines) {
    line2 += "? Y/N ";
    left = popup_left(std::max(length_of(line1), length_of(line2)));
  } else {
    line1 += "? Y/N ";
    left = popup_left(length_of(line1));
  }
  const ColorPair previous = screen.set_color(colors.box ? *colors.box : kQuestionBox.on(console));
  // Text colour left out: the box colour made bright.
  const ColorPair text = colors.text ? colors.text->over(screen.colors()) : screen.colors().bright();
  const SavedRegion under = screen.save(top, whole(left), 23, whole(81 - left));
  shadowed_box(screen, top, left, 22, 79 - left, {.frame = Frame::kDoubleTopBottom});
  screen.set_color(text);
  if (two_lines) {
    center(screen, 20, line1);
    center(screen, 21, line2);
  } else {
    center(screen, 21, line1);
  }
  int k;
  do {
    k = console.wait_key();
  } while (k != 'Y' && k != 'y' && k != 'N' && k != 'n');
  screen.restore(under);
  screen.set_color(previous);
  return k == 'Y' || k == 'y';
}

bool show_error(Console& console, std::string_view message, const PopupColors& colors, bool sound) {
  Screen& screen = console.screen();
  const Coord left = popup_left(std::max(length_of(message), 35));
  const ColorSetting text = colors.text ? *colors.text : kAlarmText.on(console);
  const ColorPair previous = screen.set_color(colors.box ? *colors.box : kErrorBox.on(console));
  const SavedRegion under = screen.save(19, whole(left), 23, whole(81 - left));
  shadowed_box(screen, 19, left, 22, 79 - left, {.frame = Frame::kDoubleTopBottom, .title = "ERROR"});
  screen.set_color(text);
  center(screen, 20, message);
  center(screen, 21, "** press any key to continue **");
  if (sound) {
    console.tone(60, 3);
    console.tone(40, 3);
  }
  console.wait_key();
  screen.set_color(previous);
  screen.restore(under);
  return true;
}

bool printer_ready(Console& console, Printer& printer) {
  if (!printer.is_ready()) {
    Screen& screen = console.screen();
    const ColorPair previous = screen.set_color(kAlarmText.on(console));
    const SavedRegion under = screen.save(9, 11, 15, 69);
    shadowed_box(screen, 9, 11, 14, 67, {.frame = Frame::kDoubleTopBottom, .title = "Printer Error"});
    screen.write(10, 13, "Common problems include: out of paper, paper jammed,");
    screen.write(11, 13, "off-line, printer unplugged, cable loose or unplugged");
    screen.write(12, 13, "Please check your printer and press any key to resume");
    screen.write(13, 17, "(Press Esc key to abort this print operation)");
    // The last key is tested before the first wait: an Esc read just before
    // the call gives up at once.
    while (!printer.is_ready() && console.last_key() != key::kEsc) {
      console.tone(660, 1);
      console.tone(660, 1);
      console.wait_key();
    }
    screen.restore(under);
    screen.set_color(previous);
    // Esc wins even over a printer that became ready meanwhile.
    if (console.last_key() == key::kEsc) return false;
  }
  return true;
}

void set_cursor_lines(Screen& screen, int start_line, int end_line) {
  screen.set_cursor_shape(static_cast<uint8_t>(start_line & 0xFF), static_cast<uint8_t>(end_line & 0xFF));
}

int cursor_top_line(const Screen& screen) { return screen.cursor_start(); }
int cursor_bottom_line(const Screen& screen) { return screen.cursor_end(); }

}  // namespace cw::ui
