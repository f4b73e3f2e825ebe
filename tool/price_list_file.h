#pragma once
// A price list file as spreadsheets save it, as rows of UTF-8 fields: CSV
// in UTF-8 (with or without the byte order mark) or, when it is not valid
// UTF-8, in Windows-1252 (the code page of a CSV saved on a Western
// system); or an xlsx workbook, its first sheet or the one named.
#include <string>
#include <vector>

#include "data/status.h"
#include "tool/csv_file.h"

namespace cw::tool {

struct PriceListFile {
  std::vector<CsvRow> rows;
  std::string read_as;  // for the user: "UTF-8", "Windows-1252 (...)", "the sheet Prices of the workbook"
};

// `sheet` ("" for the first) is for a workbook only.
data::Status read_price_list_file(const std::string& path, const std::string& sheet, PriceListFile* out);

}  // namespace cw::tool
