#pragma once
// An estimate as a typeset document for mailing: a PDF drawn with cairo and
// Pango in DejaVu Sans (figures of equal width, amounts right-aligned, so
// their decimal points stand in one line), on US Letter or A4, its fonts
// embedded, with the company name as its author.
//
// Page 1 opens with the company lines of the settings and the claim's whole
// identification from the register. Then the lines grouped by phase: each
// phase with its description and the room of its first line (length,
// width, height, and the floor, walls, walls and ceiling and perimeter the
// calculator makes of them), every line in full (cost code, trade, the
// whole description, quantity and unit, unit cost, replacement cost,
// depreciation rate and amount, ACV) with its notes on a line of their
// own, and the phase's totals. Then the recap by trade with each trade's
// name from the trade table, and the summary: totals, overhead and profit
// with their rates, subtotal, deductible and net estimate total. Every
// page carries the estimate number and the insured's name at its head,
// the column headings again when a table runs onto it, and "Page X of Y"
// with the print date at its foot. A phase heading never ends a page; long
// descriptions and notes wrap inside their column.
//
// Every figure comes from the code that computes the printed reports
// (figures/estimate_figures.h, base/line_amounts.h, figures/room_measures.h),
// so each equals the printed one to the cent.
//
// The estimate is walked three times in index order: once for its figures
// (the width of the amount columns), once laying the pages out without
// drawing (the page count), once drawing. Nothing is kept per line, so the
// memory held does not grow with the estimate, and the PDF goes to `sink`
// as the pages are finished.
#include <cstddef>
#include <functional>
#include <string>

#include "base/date.h"
#include "schema/settings.h"
#include "data/status.h"
#include "data/table.h"
#include "reports/pdf/pdf_render.h"

namespace cw::tool {

// Where the document's bytes go, in order.
using DocumentSink = std::function<data::Status(const char* bytes, size_t size)>;

struct EstimateDocumentInfo {
  std::string number;       // the estimate number, trailing blanks dropped
  bool registered = false;  // the register has a record for it
  long lines = 0;
  int pages = 0;
};

// Writes the document of estimate `number` (upper-cased, as estimate
// numbers are stored), printed on `printed`. Status::NotFound for an
// estimate without files or the font missing, Status::Invalid for an
// estimate without lines.
data::Status write_estimate_document(const data::TableEnv& env, const data::Settings& settings,
                                     const std::string& number, reports::pdf::Paper paper,
                                     const Date& printed, const DocumentSink& sink, EstimateDocumentInfo* info);

}  // namespace cw::tool
