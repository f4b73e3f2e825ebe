/*
 * Turns a printer byte stream into pages by tracking a print position across calls, so a piece may
 * end anywhere, even in the middle of a row. Printed bytes collect in one page buffer, which is
 * handed to the callback at a form feed or at the end of the stream and then reused. The callback
 * must therefore copy what it wants to keep.
 */
#include "reports/pdf/print_stream.h"

#include <algorithm>
#include <utility>

namespace cw::reports::pdf {

PrintStreamReader::PrintStreamReader(PageDone page_done, bool keep_glyphs)
    : page_done_(std::move(page_done)), keep_glyphs_(keep_glyphs) {}

void PrintStreamReader::end_page() {
  page_.rows = std::max(page_.rows, row_ + 1);
  ++pages_;
  page_done_(page_);
  page_.glyphs.clear();
  page_.rows = page_.columns = 0;
  // The strike counts start again for the new page. The column is not reset: text after a form
  // feed without a carriage return goes on where the last row stopped.
  for (auto& row : passes_) row.clear();
  row_ = 0;
  started_ = false;
}

void PrintStreamReader::print(uint8_t byte) {
  if (keep_glyphs_) {
    if (passes_.size() <= static_cast<size_t>(row_)) passes_.resize(static_cast<size_t>(row_) + 1);
    std::vector<uint8_t>& row = passes_[static_cast<size_t>(row_)];
    if (row.size() <= static_cast<size_t>(column_)) row.resize(static_cast<size_t>(column_) + 1, 0);
    uint8_t& pass = row[static_cast<size_t>(column_)];
    page_.glyphs.push_back(PrintedGlyph{row_, column_, pass, byte});
    // Stops at 255 so that the byte does not wrap round to 0 and pass for a first strike.
    if (pass < 255) ++pass;
  }
  page_.columns = std::max(page_.columns, column_ + 1);
}

bool PrintStreamReader::feed(std::string_view bytes) {
  if (!error_.empty()) return false;
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    switch (byte) {
      case '\r': column_ = 0; break;
      case '\n':
        // Rows 0 to 999 are accepted; the line feed that would reach row 1000 fails.
        if (++row_ >= kMaxPageExtent) {
          error_ = "page " + std::to_string(pages_ + 1) + " is longer than " + std::to_string(kMaxPageExtent) +
                   " rows: not a printed report";
          return false;
        }
        break;
      case '\f': end_page(); break;
      default:
        started_ = true;
        if (column_ >= kMaxPageExtent) {
          error_ = "page " + std::to_string(pages_ + 1) + " is wider than " + std::to_string(kMaxPageExtent) +
                   " columns: not a printed report";
          return false;
        }
        // A blank still marks the page as started but does not widen it, so trailing blanks leave
        // the measured columns alone.
        if (byte != ' ') print(byte);
        ++column_;
        break;
    }
  }
  return true;
}

bool PrintStreamReader::finish() {
  if (!error_.empty()) return false;
  if (started_) end_page();
  return true;
}

// If the stream fails, the pages completed before the error are returned without the unfinished
// one.
std::vector<PrintedPage> read_print_stream(std::string_view bytes) {
  std::vector<PrintedPage> pages;
  PrintStreamReader reader([&](const PrintedPage& p) { pages.push_back(p); });
  reader.feed(bytes);
  reader.finish();
  return pages;
}

}  // namespace cw::reports::pdf
