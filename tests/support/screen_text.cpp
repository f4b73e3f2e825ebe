/*
 * Turns screen cells into UTF-8 text and checks them against what a test expects. row_text() reads
 * a piece of a row through readable(), and frame(), shows_rows() and the two "contains" conditions
 * build on it. find_seen() and find_last_seen() try a condition on the snapshots kept in
 * ScriptedKeys and show the last snapshot when none passes. The remaining helpers build CP437
 * strings or fill, count and compare cells.
 */
#include "tests/support/screen_text.h"

#include <algorithm>
#include <sstream>

#include "base/utf8.h"
#include "base/cp437.h"

namespace cw::testing {

namespace {

// The number of glyphs of a UTF-8 text: the bytes that start a code point.
int glyph_count(std::string_view utf8) {
  // Continuation bytes have the form 10xxxxxx and are left out: "é" is C3 A9, where C3 counts and
  // A9 does not, so it is one glyph.
  return static_cast<int>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

const ui::Screen& blank_screen() {
  // Static, so the reference handed out stays valid after the call.
  static const ui::Screen blank;
  return blank;
}

std::string seen_summary(const ScriptedKeys& keys) {
  std::ostringstream out;
  out << keys.seen.size() << " snapshots taken";
  if (!keys.seen.empty()) {
    out << "; the last one:\n";
    for (const auto& row : frame(keys.seen.back())) out << "  |" << row << "|\n";
  }
  return out.str();
}

}  // namespace

std::string readable(std::string_view cp437_bytes) {
  std::string out;
  // Where char is signed, codes from 0x80 up would be negative without the cast.
  for (char c : cp437_bytes) out += cp437_to_utf8(static_cast<uint8_t>(c));
  return out;
}

std::string row_text(const ui::Screen& screen, int row, int col, int len) {
  // Cuts the piece at the right edge: on a screen of 80 columns, 10 characters from column 75
  // become 5.
  len = std::min(len, ui::kCols - col);
  return readable(screen.text(row, col, len));
}

std::vector<std::string> frame(const ui::Screen& screen, int first, int last) {
  std::vector<std::string> rows;
  for (int r = first; r <= last; ++r) rows.push_back(row_text(screen, r));
  return rows;
}

::testing::AssertionResult shows_rows(const ui::Screen& screen, int top, int left,
                                      const std::vector<std::string>& rows) {
  // The differences are collected over the whole block, so one failure shows every row that is
  // wrong.
  std::ostringstream diff;
  int differing = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = top + static_cast<int>(i);
    if (row >= ui::kRows) {
      diff << "  row " << row << " is below the screen\n";
      ++differing;
      continue;
    }
    // The length is counted in glyphs, because one cell can become several bytes of UTF-8. Cells
    // to the right of the expected text are not compared.
    const std::string shown = row_text(screen, row, left, glyph_count(rows[i]));
    if (shown == rows[i]) continue;
    ++differing;
    diff << "  row " << row << " from column " << left << ":\n"
         << "    expected |" << rows[i] << "|\n"
         << "    shown    |" << shown << "|\n";
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " of " << rows.size() << " rows differ:\n" << diff.str();
}

std::string message_row(std::string_view text) {
  // The row is built in CP437, one byte per cell, so sizes are columns, and is converted at the
  // end. With 80 columns, "SAVED" and its two blanks take 7, leaving 36 shaded cells on the left
  // and 37 on the right.
  std::string row(ui::kCols, '\xB1');
  const std::string shown = " " + std::string(text) + " ";
  // A text too long for the row leaves the shading alone.
  if (shown.size() <= row.size()) row.replace((row.size() - shown.size()) / 2, shown.size(), shown);
  return readable(row);
}

ScreenTest row_contains(int row, std::string text) {
  // The condition owns its copy of the text, so it can be kept after this call returns.
  return [row, text = std::move(text)](const ui::Screen& s) {
    return row_text(s, row).find(text) != std::string::npos;
  };
}

ScreenTest screen_contains(std::string text) {
  return [text = std::move(text)](const ui::Screen& s) {
    for (int r = 0; r < ui::kRows; ++r)
      if (row_text(s, r).find(text) != std::string::npos) return true;
    return false;
  };
}

const ui::Screen& find_seen(const ScriptedKeys& keys, const ScreenTest& test) {
  // Finds the earliest snapshot that passes. The reference points into keys.seen and holds only
  // while that container is left unchanged.
  const auto it = std::find_if(keys.seen.begin(), keys.seen.end(), test);
  if (it != keys.seen.end()) return *it;
  // ADD_FAILURE marks the test as failed but does not end it, so a screen must still be returned.
  ADD_FAILURE() << "no snapshot of the screen passes the test; " << seen_summary(keys);
  return blank_screen();
}

const ui::Screen& find_last_seen(const ScriptedKeys& keys, const ScreenTest& test) {
  // Searches from the end, so the latest snapshot that passes is found.
  const auto it = std::find_if(keys.seen.rbegin(), keys.seen.rend(), test);
  if (it != keys.seen.rend()) return *it;
  ADD_FAILURE() << "no snapshot of the screen passes the test; " << seen_summary(keys);
  return blank_screen();
}

std::string cp437(std::initializer_list<int> codes) {
  std::string out;
  for (int c : codes) out += static_cast<char>(static_cast<unsigned char>(c));
  return out;
}

std::string repeat(int code, int n) {
  // n must not be negative: the cast would turn it into a huge length.
  return std::string(static_cast<size_t>(n), static_cast<char>(static_cast<unsigned char>(code)));
}

void fill_background(ui::Screen& screen) {
  // Each row gets its own letter, 'a' for row 0 and 'c' for row 2, so that a row moved or not
  // restored shows up.
  for (int r = 0; r < ui::kRows; ++r)
    screen.fill_rect(r, 0, r, ui::kCols - 1, static_cast<uint8_t>('a' + r), 0x1E);
}

bool attrs_are(const ui::Screen& screen, int row, int col_from, int col_to, uint8_t attr) {
  // Both end columns are included; a range that ends before it starts gives true.
  for (int c = col_from; c <= col_to; ++c)
    if (screen.at(row, c).attr != attr) return false;
  return true;
}

int count_attr(const ui::Screen& screen, uint8_t attr) {
  int n = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (int r = 0; r < ui::kRows; ++r)
    for (int c = 0; c < ui::kCols; ++c) n += screen.at(r, c).attr == attr;
  return n;
}

std::string row_with(const ui::Screen& before, int row, int col, const std::string& piece) {
  std::string r = before.row_text(row);
  // Replaces as many bytes as the piece has, so the row keeps its length as long as the piece
  // fits; col must not lie beyond the row's end, or replace throws.
  r.replace(static_cast<size_t>(col), piece.size(), piece);
  return r;
}

bool same_cells(const ui::Screen& a, const ui::Screen& b) {
  for (int r = 0; r < ui::kRows; ++r)
    for (int c = 0; c < ui::kCols; ++c)
      if (!(a.at(r, c) == b.at(r, c))) return false;
  return true;
}

}  // namespace cw::testing
