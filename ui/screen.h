#pragma once
// The screen model: 25 rows by 80 columns of cells, each a code-page-437
// character byte and a PC attribute byte. Everything the program shows is
// written here; a Display (terminal or headless) presents it. Row 0 is the
// top, column 0 the left.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ui/color.h"

namespace cw::ui {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(std::is_trivially_copyable_v<Cell>);

// A saved rectangle of cells (SAVESCREEN); restored with Screen::restore.
struct SavedRegion {
  int top = 0, left = 0, bottom = -1, right = -1;
  std::vector<Cell> cells;
};

class Screen {
 public:
  Screen();

  const Cell& at(int row, int col) const { return cells_[row * kCols + col]; }
  Cell& at(int row, int col) { return cells_[row * kCols + col]; }
  static bool inside(int row, int col) { return row >= 0 && row < kRows && col >= 0 && col < kCols; }

  // Current colours. set_color returns the previous ones, for the caller
  // to put back.
  ColorPair set_color(ColorPair colors) {
    const ColorPair previous = colors_;
    colors_ = colors;
    return previous;
  }
  ColorPair set_color(const ColorSetting& setting) { return set_color(setting.over(colors_)); }
  ColorPair colors() const { return colors_; }
  uint8_t standard_attr() const { return colors_.standard; }
  uint8_t enhanced_attr() const { return colors_.enhanced; }

  // Writes text (code-page-437 bytes) from row, col: past the end of a row
  // the text goes on at the start of the next; at the last cell of the
  // screen writing stops (the screen never scrolls). The cursor ends after
  // the last character. An empty text only moves the cursor.
  void write(int row, int col, std::string_view text);
  void write(int row, int col, std::string_view text, uint8_t attr);
  // Writes at the cursor position.
  void write_here(std::string_view text);
  void write_here(std::string_view text, uint8_t attr);

  // Blanks in the current standard colour.
  void clear();
  void clear_rect(int top, int left, int bottom, int right);
  void fill_rect(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr);

  SavedRegion save(int top, int left, int bottom, int right) const;
  SavedRegion save_all() const { return save(0, 0, kRows - 1, kCols - 1); }
  void restore(const SavedRegion& region);

  // Frame from the first eight characters of `chars`, clockwise from the
  // top-left corner; a ninth character fills the interior. Bottom and right
  // are cut back to the screen edge; an inverted rectangle draws nothing; a
  // one-row rectangle is a run of the top side character.
  void draw_frame(int top, int left, int bottom, int right, std::string_view chars);

  // Sets the attribute of every cell of the rectangle, keeping characters.
  void set_attr_rect(int top, int left, int bottom, int right, uint8_t attr);

  // Cursor: position, the visibility switch of the input services, and the
  // hardware shape (start and end scan line; bit 5 of the start hides it).
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  void set_cursor(int row, int col);
  void set_cursor_visible(bool on) { cursor_on_ = on; }
  bool cursor_visible_setting() const { return cursor_on_; }
  void set_cursor_shape(uint8_t start, uint8_t end) { shape_start_ = start; shape_end_ = end; }
  uint8_t cursor_start() const { return shape_start_; }
  uint8_t cursor_end() const { return shape_end_; }
  // What the user sees: the switch is on and the shape is not hidden.
  bool cursor_shown() const { return cursor_on_ && (shape_start_ & 0x20) == 0; }

  // For tests and diagnostics: the characters of a row (bytes), or of part of it.
  std::string row_text(int row) const;
  std::string text(int row, int col, int len) const;

 private:
  std::vector<Cell> cells_;
  ColorPair colors_;
  int cursor_row_ = 0, cursor_col_ = 0;
  bool cursor_on_ = true;
  uint8_t shape_start_ = 6, shape_end_ = 7;
};

}  // namespace cw::ui
