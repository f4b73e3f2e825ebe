/*
 * Draws two fixed pictures into the screen model: the opening text in an animated box, and the
 * small framed logo. Shapes are single CP437 bytes, so a string's length is also its width in
 * columns. The logo's letters are kept as readable patterns and turned into bytes row by row.
 */
#include "app/title_screen.h"

#include <string>

#include "ui/boxes.h"

namespace cw::app {

namespace {

constexpr char kFull = static_cast<char>(219);   // █
constexpr char kUpper = static_cast<char>(223);  // ▀
constexpr char kLower = static_cast<char>(220);  // ▄

// Block letters four columns wide and four rows high, written with the
// characters: '#' full block, '^' upper half, '_' lower half.
const char* const kLetterC[4] = {"_^^^", "#   ", "#   ", "^___"};
const char* const kLetterW[4] = {"#  #", "#  #", "#__#", "^##^"};

// The result is as long as the pattern, because other characters become blanks: "#   " gives one
// full block and three blanks.
std::string blocks(const char* pattern) {
  std::string out;
  for (const char* p = pattern; *p; ++p) {
    switch (*p) {
      case '#': out += kFull; break;
      case '^': out += kUpper; break;
      case '_': out += kLower; break;
      default: out += ' '; break;
    }
  }
  return out;
}

}  // namespace

void show_title_screen(ui::Console& console) {
  ui::Screen& s = console.screen();
  ui::exploding_box(console, 1, 3, 21, 75, {.frame = ui::Frame::kDoubleSides, .delay = 1, .shadow = true});
  s.write(2, 6, std::string(16, ' ') + ">>>   C L A I M W R I G H T   <<<" + std::string(16, ' '));
  s.write(3, 10, "PREPARATION AND REPORTING OF INSURANCE CLAIM ADJUSTMENTS");
  ui::center(s, 6, "Repair estimates for damage claims");
  ui::center(s, 8, "Claim identification  -  trades  -  standard cost codes");
  ui::center(s, 9, "Estimate lines by phase, with room measurements and depreciation");
  ui::center(s, 10, "Estimate summary and estimate detail reports");
  ui::center(s, 13, "Replacement cost, depreciation and actual cash value to the cent");
  ui::center(s, 17, "Single-user edition for the adjuster's desk");
}

void draw_logo(ui::Screen& screen, const ui::ColorScheme& colors) {
  // Kept so that the caller's colour is in force again on return.
  const auto previous = screen.set_color(colors.logocolor);
  screen.clear_rect(16, 0, 22, 10);
  const char h = static_cast<char>(196), v = static_cast<char>(179);
  screen.write(16, 0, std::string(1, static_cast<char>(218)) + std::string(9, h) + static_cast<char>(191));
  for (int r = 17; r <= 21; ++r) {
    screen.write(r, 0, std::string(1, v));
    screen.write(r, 10, std::string(1, v));
  }
  screen.write(22, 0, std::string(1, static_cast<char>(192)) + std::string(9, h) + static_cast<char>(217));
  for (int i = 0; i < 4; ++i) {
    // Four columns each from 1 and 6 leave column 5 blank between the letters and end at column 9,
    // inside the frame.
    screen.write(17 + i, 1, blocks(kLetterC[i]));
    screen.write(17 + i, 6, blocks(kLetterW[i]));
  }
  // Exactly nine characters for columns 1-9; a longer text would overwrite the frame at column 10.
  screen.write(21, 1, " CLAIMWRT");
  screen.set_color(previous);
}

}  // namespace cw::app
