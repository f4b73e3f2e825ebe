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
//
// The stream is read in pieces of any size, a page at a time: only the page
// being read is held, so a report of any length is read in bounded memory.
// A page that reaches further than kMaxPageExtent rows or columns is not a
// printed page (no printer's sheet holds it, and its glyphs would have to be
// held whole): the reader stops there with an error.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cw::reports::pdf {

inline constexpr int kMaxPageExtent = 1000;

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

class PrintStreamReader {
 public:
  using PageDone = std::function<void(const PrintedPage&)>;

  // `keep_glyphs` false reads only the pages' extents (rows and columns),
  // for a first pass that measures a report before it is drawn.
  explicit PrintStreamReader(PageDone page_done, bool keep_glyphs = true);

  // The next bytes of the stream; each page they complete goes to
  // page_done. False (and error() says why) once a page is too large.
  bool feed(std::string_view bytes);
  // The stream has ended: its last page, when something was printed on it.
  bool finish();

  const std::string& error() const { return error_; }
  int pages() const { return pages_; }

 private:
  void end_page();
  void print(uint8_t byte);

  PageDone page_done_;
  bool keep_glyphs_;
  PrintedPage page_;
  std::vector<std::vector<uint8_t>> passes_;  // per row, strikes so far at each column
  int row_ = 0;
  int column_ = 0;
  bool started_ = false;  // something but CR and LF since the last form feed
  int pages_ = 0;
  std::string error_;
};

// A whole stream read at once (for small reports and tests).
std::vector<PrintedPage> read_print_stream(std::string_view bytes);

}  // namespace cw::reports::pdf
