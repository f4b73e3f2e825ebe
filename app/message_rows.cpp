/*
 * Paints rows 0 and 24 with a shade pattern, with or without a text, and blanks rows 1-23 between
 * them. Both text procedures share message_row and differ only in the row they pass.
 */
#include "app/message_rows.h"

#include <string>

#include "ui/boxes.h"

namespace cw::app {

namespace {

void message_row(ui::Screen& screen, const AppState& app, int row, std::string_view text) {
  const std::string previous = screen.set_color(app.colors.menucolor);
  // The full row goes first, so nothing of a longer earlier text remains beside the new one.
  screen.write(row, 0, pattern_row());
  ui::center(screen, row, " " + std::string(text) + " ");
  screen.set_color(previous);
}

}  // namespace

std::string_view pattern_row() {
  // Static, because the returned view points into this string after the function ends.
  static const std::string row(ui::kCols, static_cast<char>(177));
  return row;
}

void topmessage(ui::Screen& screen, const AppState& app, std::string_view text) {
  message_row(screen, app, 0, text);
}

void botmessage(ui::Screen& screen, const AppState& app, std::string_view text) {
  message_row(screen, app, 24, text);
}

void botclear(ui::Screen& screen, const AppState& app) {
  const std::string previous = screen.set_color(app.colors.menucolor);
  screen.write(24, 0, pattern_row());
  screen.set_color(previous);
}

void clearmid(ui::Screen& screen, const AppState& app) {
  const std::string previous = screen.set_color(app.colors.plain);
  screen.clear_rect(1, 0, 23, 79);
  screen.set_color(previous);
}

}  // namespace cw::app
