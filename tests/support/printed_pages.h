#pragma once
// A small printer for tests: it reads a report's byte stream as a line
// printer would and gives back the pages of rows it printed, so that a test
// can ask for "page 1, row 23, column 36". CR LF moves down a row, a single
// CR returns to column 0 of the same row (what follows overprints: on paper
// a blank leaves the character under it, any other character is printed on
// top and counts as an overprint), FF CR ends the page.
//
// It also checks the stream's rules and lists every breach: a byte other
// than printable characters, CR, LF and FF; LF without CR before it; FF
// without CR after it; anything after the last FF CR; and a stream that does
// not end with FF CR.
#include <string>
#include <string_view>
#include <vector>

namespace cw::testing {

struct Overprint {
  int page, row, col;  // page from 1
  char under, over;
};

struct PrintedPages {
  std::vector<std::vector<std::string>> pages;  // rows of each page, as printed
  std::vector<Overprint> overprints;
  std::vector<std::string> faults;

  int page_count() const { return static_cast<int>(pages.size()); }
  // Rows on a page (up to its last printed row, plus 1).
  int rows(int page) const;
  // The printed row, trailing blanks removed ("" for a row never reached).
  std::string row(int page, int r) const;
  // `len` characters from a column, blank-padded.
  std::string at(int page, int r, int col, int len) const;
};

PrintedPages print_bytes(std::string_view bytes);

}  // namespace cw::testing
