#pragma once
// A PDF read back as poppler reads it: its page count (pdfinfo) and the
// text of each page as `pdftotext -layout -fixed PITCH` lays out
// fixed-pitch text, so that it can be compared with the rows of the
// printed report it was drawn from.
#include <string>
#include <vector>

#include "tests/support/printed_pages.h"

namespace cw::testing {

struct PdfPages {
  std::string error;  // empty when poppler read the document
  int page_count = 0;
  std::string page_size;  // as pdfinfo gives it: "612 x 792 pts (letter)"
  // The non-blank rows of each page, trailing blanks and the left margin of
  // four columns removed.
  std::vector<std::vector<std::string>> pages;
};

// `pitch` is the width of one column in points: the sheet's width over the
// 80 columns and two margins of four (612 / 88 for US Letter).
PdfPages read_pdf(const std::string& pdf_bytes, double pitch = 612.0 / 88);

// The same rows of a printed report: the non-blank rows of each page.
std::vector<std::vector<std::string>> non_blank_rows(const PrintedPages& printed);

}  // namespace cw::testing
