#pragma once
// The cells of one sheet of an xlsx workbook (Office Open XML, the format
// spreadsheets save by default), read with libzip and expat as the
// published format describes it: the workbook part named by the package's
// relationships, its sheets and their parts, the shared strings, and each
// sheet's rows of cells. A cell is taken as the spreadsheet stored it: a
// text cell (shared or inline) gives its text, a number cell the shortest
// decimal that reads back as the stored number (150, 3.35), a formula its
// stored result, a truth value TRUE or FALSE.
#include <string>
#include <vector>

#include "data/status.h"
#include "tool/csv_file.h"

namespace cw::tool {

struct XlsxSheet {
  std::string name;           // the sheet read
  std::vector<CsvRow> rows;   // line: the row number; fields from column A, empty cells ""
};

// Reads the sheet named `sheet` (case ignored), or the first sheet when
// `sheet` is empty. A file that is not such a workbook, a sheet that is not
// there (the message names the sheets there are) or a damaged part is
// Status::Invalid naming what is wrong.
data::Status read_xlsx_sheet(const std::string& path, const std::string& sheet, XlsxSheet* out);

// True when `bytes` start as a zip file does (as every xlsx workbook).
bool looks_like_zip(std::string_view bytes);

}  // namespace cw::tool
