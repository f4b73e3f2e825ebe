// A small program on the terminal backend for the end-to-end tests: a
// double frame, CP437 box, shade and block glyphs, control-range bytes
// written as data, text in several colours, and a one-line menu whose
// highlight moves with Left and Right. Row 24 shows the code of the last
// key read; Esc quits; C shows or hides the cursor. Three keys end the
// program the ways a fault would, to check the terminal comes back from
// each: F fails with an exception that unwinds through main, U throws one
// nobody catches, X calls exit() from inside the loop.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.h"
#include "ui/console.h"
#include "ui/keys.h"
#include "ui/term/terminal_console.h"

namespace {

using cw::ui::Screen;

const std::vector<std::string> kMenu = {"Basics", "Development", "Reports", "Utilities", "Quit"};
constexpr int kMenuRow = 12;
constexpr uint8_t kMenuNormal = 0x07;
constexpr uint8_t kMenuHighlight = 0x70;

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

int menu_col(size_t item) {
  int col = 2;
  for (size_t i = 0; i < item; ++i) col += static_cast<int>(kMenu[i].size()) + 3;
  return col;
}

void draw_static(cw::ui::Console& console) {
  Screen& s = console.screen();
  s.set_color(cw::ui::color_setting("W/N,N/W"));
  s.clear();
  s.fill_rect(0, 0, 0, 79, ' ', 0x1F);
  s.write(0, 2, "Claimwright terminal check", 0x1F);
  s.draw_frame(1, 0, 22, 79, bytes({0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8, 0xBA}));

  s.write(3, 2, "Boxes: " + bytes({0xDA, 0xC4, 0xC2, 0xC4, 0xBF, 0xB3, 0xC3, 0xC5, 0xB4, 0xC0, 0xC1, 0xD9}));
  s.write(4, 2, "Shades: " + bytes({0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xDD, 0xDE, 0xFE}));
  std::string control;
  for (int b = 0x01; b < 0x20; ++b) control += static_cast<char>(b);
  control += static_cast<char>(0x7F);
  control += '\0';
  s.write(5, 2, "Data: " + control);
  s.write(6, 2, "Latin: " + bytes({0x82, 0x84, 0x9C, 0xE1, 0xF8, 0xAB}));

  s.write(8, 2, "Red", 0x04);
  s.write(8, 8, "Bright yellow on blue", 0x1E);
  s.write(8, 32, "Blinking", 0x8F);
  s.write(8, 43, "Green", 0x02);
  s.write(8, 50, "Black on cyan", 0x30);
  s.write(9, 2, "Underline", 0x01);
  s.write(9, 14, "Inverse", 0x70);
  s.write(9, 24, "Bright", 0x0F);
  s.write(10, 2, console.is_color() ? "Display: colour" : "Display: monochrome");
  s.write(24, 20, "Left/Right move, C cursor, Esc quits");
}

void draw_menu(cw::ui::Console& console, size_t selected, int last_key, bool cursor_on) {
  Screen& s = console.screen();
  for (size_t i = 0; i < kMenu.size(); ++i)
    s.write(kMenuRow, menu_col(i), " " + kMenu[i] + " ", i == selected ? kMenuHighlight : kMenuNormal);
  s.fill_rect(24, 0, 24, 18, ' ', 0x07);
  s.write(24, 0, "Last key: " + std::to_string(last_key));
  s.set_cursor(kMenuRow, menu_col(selected) + 1);
  s.set_cursor_visible(cursor_on);
}

void run(cw::ui::Console& console) {
  draw_static(console);
  size_t selected = 0;
  int last_key = 0;
  bool cursor_on = true;
  for (;;) {
    draw_menu(console, selected, last_key, cursor_on);
    const int k = console.wait_key();
    if (k == cw::ui::key::kEsc) return;
    if (k == cw::ui::key::kLeft) selected = (selected + kMenu.size() - 1) % kMenu.size();
    if (k == cw::ui::key::kRight) selected = (selected + 1) % kMenu.size();
    if (k == 'c' || k == 'C') cursor_on = !cursor_on;
    if (k == 'F') throw std::runtime_error("a fatal error");
    if (k == 'U') throw 42;  // not a std::exception: main lets it through
    if (k == 'X') std::exit(3);
    last_key = k;
  }
}

}  // namespace

int main() {
  try {
    cw::SystemClock clock;
    cw::term::TerminalConsole terminal(clock);
    run(terminal.console);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cw_demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
