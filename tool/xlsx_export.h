#pragma once
// Workbooks for the spreadsheets offices use, written with libxlsxwriter in
// its constant-memory mode (each row goes to a scratch file as it is
// finished), so a workbook of a million lines needs no more memory than a
// small one.
//
// Cells keep their kinds: every character field is a text cell (a cost code
// 0150 or a phase 01 keeps its zeros), numbers are number cells with the
// field's decimals, amounts number cells with two decimals, dates date
// cells. Each sheet has its header row frozen and columns as wide as their
// fields.
#include <memory>
#include <string>
#include <vector>

#include "data/status.h"
#include "tool/cost_codes.h"
#include "tool/estimate_export.h"

namespace cw::tool {

// The most lines a sheet holds below its header row.
inline constexpr size_t kXlsxMaxLines = 1048575;

// An estimate as a workbook at `file` (its scratch files in
// `scratch_folder`): the sheets Identification (field, value), Lines (in
// index order, with the three amounts) and Totals (the phase totals, the
// estimate's totals, overhead, profit, subtotal, deductible and net, the
// figures in the ACV column as the summary prints them). The workbook is
// whole once end() has returned Ok.
std::unique_ptr<EstimateSink> xlsx_estimate_writer(const std::string& file, const std::string& scratch_folder);

// The cost codes as a workbook of one sheet with the columns of a price
// list (costcode, trade, descript, unit, unitcost), which import-codes
// takes back.
data::Status write_codes_xlsx(const std::string& file, const std::string& scratch_folder,
                              const std::vector<CostCodeRow>& rows);

}  // namespace cw::tool
