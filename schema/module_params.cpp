/*
 * Supplies what the browse of a module needs: the functions that lay a record out as one row, and
 * set_module_params(), which copies a module's table, index, form, legend level, row function and
 * heading into the parameter block. The master modules come from kMasterModules; the estimate
 * lines are filled in apart, because their table and index are both named by the estimate number.
 */
#include "schema/module_params.h"

#include "base/line_amounts.h"
#include "base/number_format.h"

namespace cw::data {

std::string ident_row(const Record& r) { return r.text("EST_NO") + "  " + r.text("DESCRIPT"); }

std::string trade_row(const Record& r) { return r.text("TRADE") + "    " + r.text("TRDESC"); }

std::string costcode_row(const Record& r) {
  // With the widths of es_costh_layout() the row is 1+4+3+2+4+40+3+3+4+9 = 73 characters.
  return " " + r.text("COSTCODE") + "   " + r.text("TRADE") + "    " + r.text("DESCRIPT") + "   " + r.text("UNIT") +
         "    " + str_number(r.number("UNITCOST"), 9, 2);
}

std::string vendor_row(const Record& r) {
  return r.text("VEND_NO") + "  " + r.text("COMPANY") + "  " + r.text("CITY");
}

std::string line_row(const Record& r) {
  const double qty = r.number("QTY");
  const double unitcost = r.number("UNITCOST");
  // The amounts are worked out from the fields' raw text, parsed as decimals, and not from the
  // doubles above, which serve only to print the quantity and the unit cost.
  auto decimal = [&r](const char* field) { return parse_decimal(r.raw(r.field_number(field))); };
  const LineAmounts a = line_amounts(decimal("QTY"), decimal("UNITCOST"), decimal("DEPREC"));
  return r.text("PHASE") + "  " + r.text("COSTCODE") + " " + r.text("DESCRIPT").substr(0, 18) +
         str_number(qty, 8, 2) + " " + r.text("UNIT") + str_number(unitcost, 9, 2) + str_number(a.replacement, 10) +
         str_number(a.depreciation, 10) + str_number(a.acv, 10);
}

namespace {

// The master-data modules: table, index, entry form, legend level, row.
struct MasterModule {
  Module module;
  const char* base;
  const char* index;
  EntryForm form;
  int legend_level;
  std::string (*row)(const Record&);
  const char* heading;
};

constexpr MasterModule kMasterModules[] = {
    {Module::kIdentification, "Es_ident", "Es_estx", EntryForm::kIdent, 5, ident_row, kIdentHeading},
    {Module::kTrades, "Es_trade", "Es_tradx", EntryForm::kTrade, 5, trade_row, kTradeHeading},
    {Module::kCostCodes, "Es_costh", "Es_costx", EntryForm::kCostcode, 6, costcode_row, kCostcodeHeading},
    {Module::kVendors, "Es_vend", "Es_vendx", EntryForm::kVendor, 5, vendor_row, kVendorHeading},
};

}  // namespace

void set_module_params(Module module, BoxCorners box, std::string_view estimate_number, ModuleParams& params) {
  params.module = module;
  params.box = box;
  for (const MasterModule& m : kMasterModules) {
    if (module != m.module) continue;
    params.cur_base = m.base;
    params.cur_index = m.index;
    params.form = m.form;
    params.legend_level = m.legend_level;
    params.browse_row = m.row;
    params.heading = m.heading;
    return;
  }
  // Reached only when no row of kMasterModules matched. A report module fails this test as well,
  // so after Trades cur_base still holds "Es_trade".
  if (module == Module::kEstimateLines) {
    // The estimate lines: form and legend are the line browser's own.
    params.cur_base = std::string(estimate_number);
    params.cur_index = std::string(estimate_number);
    params.browse_row = line_row;
    params.heading = kLineHeading;
  }
}

}  // namespace cw::data
