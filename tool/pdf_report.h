#pragma once
// A report's printed pages as a PDF: 80 columns of a monospaced font
// (DejaVu Sans Mono) on US Letter or A4, one PDF page per printed page,
// glyphs printed over each other drawn over each other as a printer strikes
// them. A page that reaches further than 80 columns or 66 rows (a printer's
// 10 characters and 6 lines to the inch on an 11-inch sheet) is drawn with
// a narrower pitch for every page of the document, so no text is lost.
#include <string>
#include <vector>

#include "data/status.h"
#include "tool/print_stream.h"

namespace cw::tool {

enum class Paper { kLetter, kA4 };

// The bytes of the PDF document. Status::Invalid when there are no pages;
// Status::NotFound when the font is not installed.
data::Status render_pdf(const std::vector<PrintedPage>& pages, Paper paper, std::string* pdf);

}  // namespace cw::tool
