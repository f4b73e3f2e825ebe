#pragma once
// The printer byte stream of a report (what the program sends to the printer
// and writes into a .PRN file), read back into pages the way a printer puts
// it on paper:
//
//   CR (13)  back to column 0 of the same row: what follows is printed over
//            the row (overprinting)
//   LF (10)  down one row, column unchanged
//   FF (12)  the page is done; the next one starts at row 0
//   space    moves one column on without printing
//   any other byte prints its code-page-437 glyph and moves one column on
//
// A stream that does not end with a form feed still prints its last page;
// nothing after the last form feed but carriage returns and line feeds makes
// no page.
#include <cstdint>
#include <string_view>
#include <vector>

namespace cw::tool {

// One glyph on a page. Glyphs printed over each other share row and column;
// `pass` counts how many were printed at that place before (0 for the first).
struct PrintedGlyph {
  int row = 0;
  int column = 0;
  int pass = 0;
  uint8_t byte = 0;
};

struct PrintedPage {
  std::vector<PrintedGlyph> glyphs;  // in the order they were printed
  int rows = 0;                      // rows the page reaches: the last row moved to, plus 1
  int columns = 0;                   // columns the page reaches: rightmost column printed, plus 1
};

std::vector<PrintedPage> read_print_stream(std::string_view bytes);

}  // namespace cw::tool
