#pragma once
// The module parameter block: what the generic browse-and-act driver and the
// estimate line browser need to know of a module — its table and index, how
// a record is shown as one row of the browse and the heading above it, the
// entry form for Add and Edit, the key legend level and the browse box.
// SETPARAM fills it from the two-letter module code.
#include <functional>
#include <string>
#include <string_view>

#include "data/record.h"

namespace cw::data {

// The entry form of a master-data module (MAINTMODUL).
enum class EntryForm {
  kNone,      // no form chosen yet
  kIdent,     // estimate identification (IDMAINT)
  kTrade,     // trade (TRMAINT)
  kCostcode,  // standard cost code (CODEMAINT)
  kVendor,    // vendor (VENDMAINT)
};

struct ModuleParams {
  std::string comefrom;    // COMEFROM: module code of the menu entry being run
  // The browse box, frame included: top row, left column, bottom row, right
  // column.
  int T = 0;
  int L = 0;
  int B = 0;
  int R = 0;
  std::string cur_base;    // table to browse
  std::string cur_index;   // its index
  EntryForm form = EntryForm::kNone;  // entry form for Add and Edit
  int menuno = 0;          // key legend level: 5 Add/Edit/Delete, 6 adds Replicate and Block delete
  // The browse column: the whole text of the row for the current record.
  std::function<std::string(const Record&)> browse_row;
  std::string heading;     // the heading above the column
};

// SETPARAM. Copies the box into T, L, B, R, then sets by module code:
//   bi  Es_ident / Es_estx,   identification form, 5, rows "EST_NO  DESCRIPT"
//   bt  Es_trade / Es_tradx,  trade form,          5
//   bs  Es_costh / Es_costx,  cost code form,      6
//   bv  Es_vend / Es_vendx,   vendor form,         5
//   de  cur_base = cur_index = `estnumb` (form and menuno unchanged),
//       rows of the estimate lines with their amounts
// Any other code changes nothing but the box.
void set_module_params(std::string_view comefrom, int xt, int xl, int xb, int xr, std::string_view estnumb,
              ModuleParams& params);

// The row texts, one per module code (used by SETPARAM; exposed for tests
// and for callers that show one record the same way).
std::string ident_row(const Record& r);     // bi, 58 characters
std::string trade_row(const Record& r);     // bt, 36 characters
std::string costcode_row(const Record& r);  // bs, 73 characters
std::string vendor_row(const Record& r);    // bv, 54 characters
std::string line_row(const Record& r);      // de, 78 characters

inline constexpr const char* kIdentHeading = "EST NO  DESCRIPTION";
inline constexpr const char* kTradeHeading = "TRADE        DESCRIPTION";
inline constexpr const char* kCostcodeHeading =
    " CODE  TRADE          DESCRIPTION                       UNIT    UNIT COST";
inline constexpr const char* kVendorHeading = "VENDOR  COMPANY                   CITY";
inline constexpr const char* kLineHeading =
    "PHS CODE   DESCRIPTION         QTY/UN  UNIT/COST REPL/COST    DEPREC  ACV/LOSS";

}  // namespace cw::data
