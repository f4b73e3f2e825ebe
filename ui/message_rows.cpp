/*
 * Rows 0 and 24 are drawn as a full-width pattern with text centred over it, and the area between
 * is blanked; each painter switches colours for its own writes and then puts back those it found.
 */
#include "ui/message_rows.h"

#include <string>

#include "ui/boxes.h"

namespace cw::ui {

namespace {

void message_row(Screen& screen, const ColorScheme& colors, int row, std::string_view text) {
  const auto previous = screen.set_color(colors.menucolor);
  screen.write(row, 0, pattern_row());
  center(screen, row, " " + std::string(text) + " ");
  screen.set_color(previous);
}

}  // namespace

std::string_view pattern_row() {
  // A static string keeps the returned view valid after the call and is built once.
  static const std::string row(kCols, static_cast<char>(177));
  return row;
}

void show_top_message(Screen& screen, const ColorScheme& colors, std::string_view text) {
  message_row(screen, colors, 0, text);
}

void show_bottom_message(Screen& screen, const ColorScheme& colors, std::string_view text) {
  message_row(screen, colors, 24, text);
}

void clear_bottom_message(Screen& screen, const ColorScheme& colors) {
  const auto previous = screen.set_color(colors.menucolor);
  screen.write(24, 0, pattern_row());
  screen.set_color(previous);
}

void clear_work_area(Screen& screen, const ColorScheme& colors) {
  const auto previous = screen.set_color(colors.plain);
  screen.clear_rect(1, 0, 23, 79);
  screen.set_color(previous);
}

}  // namespace cw::ui
