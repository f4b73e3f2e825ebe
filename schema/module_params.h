#pragma once
// The module parameter block: what the generic browse-and-act driver and the
// estimate line browser need to know of a module — its table and index, how
// a record is shown as one row of the browse and the heading above it, the
// entry form for Add and Edit, the key legend level and the browse box.
// SETPARAM fills it for the module a menu entry runs.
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

// The module a menu entry runs (COMEFROM, which holds it as a two-letter
// code: bi, bt, bs, bv, de, dp, sp, tp in the order below).
enum class Module {
  kNone,            // no module ran yet
  kIdentification,  // bi: Basics -> Estimate identification
  kTrades,          // bt: Basics -> Trade identification
  kCostCodes,       // bs: Basics -> Standard costcodes
  kVendors,         // bv: the vendor module
  kEstimateLines,   // de: Development -> Build estimate, the line browser
  kAppendFile,      // dp: Development -> Append file
  kSummaryReport,   // sp: Reports -> estimate summary
  kDetailReport,    // tp: Reports -> estimate detail
};

// A box by its corners, frame included: top row, left column, bottom row,
// right column (T, L, B, R).
struct BoxCorners {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  friend bool operator==(const BoxCorners&, const BoxCorners&) = default;
};

struct ModuleParams {
  Module module = Module::kNone;  // COMEFROM: the module of the menu entry being run
  BoxCorners box;                 // the browse box
  std::string cur_base;    // table to browse
  std::string cur_index;   // its index
  EntryForm form = EntryForm::kNone;  // entry form for Add and Edit
  int legend_level = 0;    // MENUNO: key legend level, 5 Add/Edit/Delete, 6 adds Replicate and Block delete
  // The browse column: the whole text of the row for the current record.
  std::function<std::string(const Record&)> browse_row;
  std::string heading;     // the heading above the column
};

// SETPARAM. Takes the module and the box, then sets by module:
//   identification  Es_ident / Es_estx,   identification form, 5, rows "EST_NO  DESCRIPT"
//   trades          Es_trade / Es_tradx,  trade form,          5
//   cost codes      Es_costh / Es_costx,  cost code form,      6
//   vendors         Es_vend / Es_vendx,   vendor form,         5
//   estimate lines  cur_base = cur_index = `estimate_number` (form and
//                   legend level unchanged), rows of the lines with their amounts
// Any other module changes nothing but the module and the box.
void set_module_params(Module module, BoxCorners box, std::string_view estimate_number, ModuleParams& params);

// The row texts, one per browsed module (used by SETPARAM; exposed for tests
// and for callers that show one record the same way).
std::string ident_row(const Record& r);     // identification, 58 characters
std::string trade_row(const Record& r);     // trades, 36 characters
std::string costcode_row(const Record& r);  // cost codes, 73 characters
std::string vendor_row(const Record& r);    // vendors, 54 characters
std::string line_row(const Record& r);      // estimate lines, 78 characters

inline constexpr const char* kIdentHeading = "EST NO  DESCRIPTION";
inline constexpr const char* kTradeHeading = "TRADE        DESCRIPTION";
inline constexpr const char* kCostcodeHeading =
    " CODE  TRADE          DESCRIPTION                       UNIT    UNIT COST";
inline constexpr const char* kVendorHeading = "VENDOR  COMPANY                   CITY";
inline constexpr const char* kLineHeading =
    "PHS CODE   DESCRIPTION         QTY/UN  UNIT/COST REPL/COST    DEPREC  ACV/LOSS";

}  // namespace cw::data
