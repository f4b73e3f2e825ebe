#pragma once
// The standard cost codes (ES_COSTH with its index Es_costx) as a price
// list: read in index order for the export, and loaded from a CSV file.
//
// A price list has the columns costcode, trade, descript, unit, unitcost,
// either in that order or in any order under a header row that names them
// (the export writes one). Every row is checked before anything changes:
// cost code 1-4 characters, trade at most 2, unit at most 3, description at
// most 40 (all in code page 437; trailing blanks do not count), unit cost a
// number with at most two decimals that fits the table's 9.2 field, and,
// for a merge, no cost code twice. Any bad row leaves the table as it was.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "data/status.h"
#include "tool/csv_file.h"
#include "tool/data_session.h"

namespace cw::tool {

struct CostCodeRow {
  size_t line = 0;  // line in the CSV file; 0 when read from the table
  // Texts in code page 437, without trailing blanks.
  std::string costcode, trade, descript, unit;
  double unitcost = 0;
};

enum class PriceListMode {
  kMerge,    // codes in the file are updated (trade, description, unit, unit cost) or added
  kReplace,  // the table holds exactly the file's codes, in its order
};

// What a spreadsheet does to codes. A cost code of digits only that is
// shorter than the table's codes (all of the table's all-digit codes have
// one length, `code_width`) is most likely one whose leading zeros a
// spreadsheet took for a number's and dropped (0150 became 150): such a
// row is refused, or with `pad_codes` the code is padded with zeros to that
// width (when the table gives none, to the longest all-digit code of the
// file).
struct PriceListChecks {
  size_t code_width = 0;  // 0: the table has no one width of all-digit codes
  bool pad_codes = false;
};

// Every bad row is one entry of *problems ("line 7: ..."); the rows are good
// only when it stays empty. `csv_text` is UTF-8. A text cell that the export
// wrote with the spreadsheet formula guard (a leading apostrophe) is read as
// the text it guards. A cost code given twice is refused for a merge, which
// could not tell which row updates it; a replacement takes the rows as they
// are, so equal cost codes (as Replicate makes them) come back as they were.
void parse_price_list(std::string_view csv_text, std::vector<CostCodeRow>* rows, std::vector<std::string>* problems,
                      PriceListMode mode = PriceListMode::kMerge, const PriceListChecks& checks = {});
// The same for rows already split into fields (a CSV file read, a sheet of
// a workbook), each field UTF-8.
void parse_price_list_rows(const std::vector<CsvRow>& csv, std::vector<CostCodeRow>* rows,
                           std::vector<std::string>* problems, PriceListMode mode = PriceListMode::kMerge,
                           const PriceListChecks& checks = {});

// The one length of the table's all-digit cost codes, 0 when it has none
// or several.
data::Status cost_code_width(DataSession& session, size_t* width);

struct ImportResult {
  size_t updated = 0, added = 0, removed = 0, total = 0;
};

// Writes the cost code table anew (beside it, renamed into place) and
// rebuilds its index.
data::Status import_price_list(DataSession& session, const std::vector<CostCodeRow>& rows, PriceListMode mode,
                               ImportResult* result);

// The cost codes in index order.
data::Status read_cost_codes(DataSession& session, std::vector<CostCodeRow>* rows);

}  // namespace cw::tool
