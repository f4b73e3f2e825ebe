/*
 * Replays a byte stream on a page of growing rows, moving a row and column cursor as the control
 * bytes ask and noting overprints and faults on the way. A page joins the result when its form
 * feed arrives. The accessors count pages from 1 and rows from 0, and answer with 0 or blanks
 * outside what was printed.
 */
#include "tests/support/printed_pages.h"

namespace cw::testing {

int PrintedPages::rows(int page) const {
  if (page < 1 || page > page_count()) return 0;
  return static_cast<int>(pages[static_cast<size_t>(page - 1)].size());
}

std::string PrintedPages::row(int page, int r) const {
  if (r < 0 || r >= rows(page)) return "";
  std::string text = pages[static_cast<size_t>(page - 1)][static_cast<size_t>(r)];
  // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string PrintedPages::at(int page, int r, int col, int len) const {
  std::string text = row(page, r);
  // Pads or cuts to the end of the wanted piece, so substr always starts inside the text: column
  // 36 and length 5 make 41 characters, of which the last 5 are returned.
  text.resize(static_cast<size_t>(col + len), ' ');
  return text.substr(static_cast<size_t>(col));
}

PrintedPages print_bytes(std::string_view bytes) {
  PrintedPages out;
  // A page starts with one empty row, so page[row] exists before any line end.
  std::vector<std::string> page(1);
  size_t row = 0, col = 0;
  auto fault = [&](size_t at, const std::string& what) {
    out.faults.push_back("byte " + std::to_string(at) + ": " + what);
  };
  bool page_open = false;  // something since the last FF CR
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    page_open = true;
    if (c == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        ++i;
        ++row;
        if (page.size() <= row) page.resize(row + 1);
      }
      col = 0;
    } else if (c == '\n') {
      fault(i, "LF without CR");
      ++row;
      if (page.size() <= row) page.resize(row + 1);
    } else if (c == '\f') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\r') {
        ++i;
      } else {
        fault(i, "FF without CR after it");
      }
      out.pages.push_back(page);
      page.assign(1, "");
      row = col = 0;
      page_open = false;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      fault(i, "control byte " + std::to_string(static_cast<unsigned char>(c)));
      ++col;
    } else {
      std::string& line = page[row];
      // A lone LF keeps the column, so a new row may get its first character at column 12; the
      // cells before it become blanks.
      if (line.size() <= col) line.resize(col + 1, ' ');
      char& cell = line[col];
      if (c != ' ') {
        if (cell != ' ')
          out.overprints.push_back(Overprint{static_cast<int>(out.pages.size()) + 1, static_cast<int>(row),
                                             static_cast<int>(col), cell, c});
        cell = c;
      }
      ++col;
    }
  }
  // A page left open is reported here but not added to the pages.
  if (page_open) out.faults.push_back("the stream does not end with FF CR");
  if (bytes.empty()) out.faults.push_back("nothing printed");
  return out;
}

}  // namespace cw::testing
