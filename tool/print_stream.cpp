/*
 * Replays the stream as a print head would, tracking row and column, and collects glyphs until a
 * form feed or the end of the stream closes the page.
 */
#include "tool/print_stream.h"

#include <algorithm>
#include <map>
#include <utility>

namespace cw::tool {

std::vector<PrintedPage> read_print_stream(std::string_view bytes) {
  std::vector<PrintedPage> pages;
  PrintedPage page;
  std::map<std::pair<int, int>, int> passes;  // glyphs printed so far at (row, column)
  int row = 0, column = 0;
  bool started = false;  // something but CR and LF since the last form feed
  // A form feed with nothing before it still gives a blank page. The column carries over.
  auto finish_page = [&]() {
    page.rows = std::max(page.rows, row + 1);
    pages.push_back(std::move(page));
    page = PrintedPage{};
    passes.clear();
    row = 0;
    started = false;
  };
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    switch (byte) {
      case '\r': column = 0; break;
      case '\n': ++row; break;
      case '\f': finish_page(); break;
      default:
        started = true;
        if (byte != ' ') {
          // For A, CR, B the two glyphs at (0, 0) get the passes 0 and 1.
          int& pass = passes[{row, column}];
          page.glyphs.push_back(PrintedGlyph{row, column, pass, byte});
          ++pass;
          page.columns = std::max(page.columns, column + 1);
        }
        ++column;
        break;
    }
  }
  if (started) finish_page();
  return pages;
}

}  // namespace cw::tool
