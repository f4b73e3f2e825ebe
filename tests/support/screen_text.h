#pragma once
// Screen checks for tests: rows and frames as readable text (each CP437
// byte as the UTF-8 glyph the terminal shows for it, so box lines read as
// ╔═╗ in a test and in a failure message), whole-region comparisons with a
// row-by-row diff, and picking a snapshot of the screen by what it shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_console.h"
#include "ui/screen.h"

namespace cw::testing {

// CP437 bytes as UTF-8 glyphs (a 0x00 byte shows as a blank).
std::string readable(std::string_view cp437_bytes);
// Columns col..col+len-1 of a row (the whole row by default) as readable text.
std::string row_text(const ui::Screen& screen, int row, int col = 0, int len = ui::kCols);
// Rows first..last, each of 80 columns, as readable text.
std::vector<std::string> frame(const ui::Screen& screen, int first = 0, int last = ui::kRows - 1);

// Success when the screen shows `rows` (readable text, UTF-8) from row
// `top`, column `left`: each expected row is compared over its own length,
// so a region narrower than the screen can be checked. The failure message
// lists every row that differs, expected under shown.
::testing::AssertionResult shows_rows(const ui::Screen& screen, int top, int left,
                                      const std::vector<std::string>& rows);
// The whole screen against 25 rows of 80 columns; rows left out of
// `rows` at the end are not compared.
inline ::testing::AssertionResult shows_frame(const ui::Screen& screen, const std::vector<std::string>& rows) {
  return shows_rows(screen, 0, 0, rows);
}

// Row 24 (or 0) as the program's message rows show `text`: the shade
// pattern with the text centred between two blanks, as readable text.
std::string message_row(std::string_view text);

// A test on a snapshot of the screen.
using ScreenTest = std::function<bool(const ui::Screen&)>;
// The row (readable text) contains `text`.
ScreenTest row_contains(int row, std::string text);
// Some row contains `text`.
ScreenTest screen_contains(std::string text);

// The first (find_seen) or last (find_last_seen) snapshot the key source
// took that passes the test; when none does, the test fails and a blank
// screen is returned.
const ui::Screen& find_seen(const ScriptedKeys& keys, const ScreenTest& test);
const ui::Screen& find_last_seen(const ScriptedKeys& keys, const ScreenTest& test);

// --- building and inspecting cells ---

// Code-page-437 bytes as a text.
std::string cp437(std::initializer_list<int> codes);
// `n` times the byte `code`.
std::string repeat(int code, int n);
// Fills the screen with a different letter on each row in attribute 0x1E, so
// that what a pop-up covers and restores can be told apart.
void fill_background(ui::Screen& screen);
// True when every cell from col_from to col_to of the row has the attribute.
bool attrs_are(const ui::Screen& screen, int row, int col_from, int col_to, uint8_t attr);
// How many cells of the screen have the attribute.
int count_attr(const ui::Screen& screen, uint8_t attr);
// Row `row` of `before` (bytes) with `piece` written over it from `col`:
// what the row should show when only `piece` was drawn on it.
std::string row_with(const ui::Screen& before, int row, int col, const std::string& piece);
// Every cell (character and attribute) the same.
bool same_cells(const ui::Screen& a, const ui::Screen& b);

}  // namespace cw::testing
