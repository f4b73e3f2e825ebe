/*
 * Cells sit in one row-after-row array, and drawing changes only that array; nothing here reaches
 * a display. Text output runs along the array and moves the cursor, while the rectangle operations
 * are cut to the screen and leave the cursor alone. The current standard colour supplies the
 * attribute where a drawing call passes none. A saved region carries its own cut bounds, so it
 * goes back without further clipping.
 */
#include "ui/screen.h"

#include <algorithm>

namespace cw::ui {

Screen::Screen() : cells_(kRows * kCols) {}

void Screen::write(int row, int col, std::string_view text) { write(row, col, text, colors_.standard); }

void Screen::write(int row, int col, std::string_view text, uint8_t attr) {
  row = std::clamp(row, 0, kRows - 1);
  col = std::clamp(col, 0, kCols - 1);
  // A flat index makes text run on to the next row by itself: four characters from row 3, column
  // 78 fill 318 to 321 and leave the cursor at row 4, column 2.
  int pos = row * kCols + col;
  const int end = kRows * kCols;
  for (char c : text) {
    if (pos >= end) break;
    cells_[pos] = Cell{static_cast<uint8_t>(c), attr};
    ++pos;
  }
  // Text that fills the final cell leaves the index at 2000, one past the array, so the cursor is
  // held at row 24, column 79.
  if (pos >= end) pos = end - 1;
  cursor_row_ = pos / kCols;
  cursor_col_ = pos % kCols;
}

void Screen::write_here(std::string_view text) { write(cursor_row_, cursor_col_, text); }
void Screen::write_here(std::string_view text, uint8_t attr) { write(cursor_row_, cursor_col_, text, attr); }

void Screen::clear() {
  fill_rect(0, 0, kRows - 1, kCols - 1, ' ', colors_.standard);
  set_cursor(0, 0);
}

void Screen::clear_rect(int top, int left, int bottom, int right) {
  fill_rect(top, left, bottom, right, ' ', colors_.standard);
}

void Screen::fill_rect(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) at(r, c) = Cell{ch, attr};
}

SavedRegion Screen::save(int top, int left, int bottom, int right) const {
  SavedRegion s;
  s.top = std::max(top, 0);
  s.left = std::max(left, 0);
  s.bottom = std::min(bottom, kRows - 1);
  s.right = std::min(right, kCols - 1);
  for (int r = s.top; r <= s.bottom; ++r)
    for (int c = s.left; c <= s.right; ++c) s.cells.push_back(at(r, c));
  return s;
}

void Screen::restore(const SavedRegion& s) {
  size_t i = 0;
  // Visits cells in the order save stored them; a default region has bottom -1 and so writes
  // nothing.
  for (int r = s.top; r <= s.bottom; ++r)
    for (int c = s.left; c <= s.right; ++c)
      if (i < s.cells.size()) at(r, c) = s.cells[i++];
}

void Screen::draw_frame(int top, int left, int bottom, int right, std::string_view chars) {
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  // Tested after the cut, so a frame starting beyond the right or bottom edge also counts as
  // inverted; index 7 is read below, which needs eight characters.
  if (bottom < top || right < left || top < 0 || left < 0 || chars.size() < 8) return;
  const uint8_t attr = colors_.standard;
  auto ch = [&](int i) { return static_cast<uint8_t>(chars[i]); };
  if (top == bottom) {
    for (int c = left; c <= right; ++c) at(top, c) = Cell{ch(1), attr};
    return;
  }
  if (left == right) {
    for (int r = top; r <= bottom; ++r) at(r, left) = Cell{ch(7), attr};
    return;
  }
  at(top, left) = Cell{ch(0), attr};
  for (int c = left + 1; c < right; ++c) at(top, c) = Cell{ch(1), attr};
  at(top, right) = Cell{ch(2), attr};
  for (int r = top + 1; r < bottom; ++r) {
    at(r, right) = Cell{ch(3), attr};
    at(r, left) = Cell{ch(7), attr};
  }
  at(bottom, right) = Cell{ch(4), attr};
  for (int c = left + 1; c < right; ++c) at(bottom, c) = Cell{ch(5), attr};
  at(bottom, left) = Cell{ch(6), attr};
  // With only two rows or two columns the interior is inverted and the fill does nothing.
  if (chars.size() >= 9)
    fill_rect(top + 1, left + 1, bottom - 1, right - 1, ch(8), attr);
}

void Screen::set_attr_rect(int top, int left, int bottom, int right, uint8_t attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) at(r, c).attr = attr;
}

void Screen::set_cursor(int row, int col) {
  cursor_row_ = std::clamp(row, 0, kRows - 1);
  cursor_col_ = std::clamp(col, 0, kCols - 1);
}

std::string Screen::row_text(int row) const { return text(row, 0, kCols); }

std::string Screen::text(int row, int col, int len) const {
  std::string out;
  // at does no range check, so row must lie in 0 to 24 and col must not be negative; the right
  // edge is checked here.
  for (int c = col; c < col + len && c < kCols; ++c) out += static_cast<char>(at(row, c).ch);
  return out;
}

}  // namespace cw::ui
