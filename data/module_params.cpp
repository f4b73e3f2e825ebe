/*
 * Supplies the texts of browse rows and the settings that go with them. SETPARAM picks a set by
 * its code and stores one of the row functions in browse_row, to be called later for a record; the
 * row functions depend on nothing but the record passed in.
 */
#include "data/module_params.h"

#include "base/money.h"
#include "base/number_format.h"

namespace cw::data {

std::string ident_row(const Record& r) { return r.text("EST_NO") + "  " + r.text("DESCRIPT"); }

std::string trade_row(const Record& r) { return r.text("TRADE") + "    " + r.text("TRDESC"); }

// UNITCOST takes 9 characters with 2 decimals, so 12.5 ends the row as "    12.50".
std::string costcode_row(const Record& r) {
  return " " + r.text("COSTCODE") + "   " + r.text("TRADE") + "    " + r.text("DESCRIPT") + "   " + r.text("UNIT") +
         "    " + str_number(r.number("UNITCOST"), 9, 2);
}

std::string vendor_row(const Record& r) {
  return r.text("VEND_NO") + "  " + r.text("COMPANY") + "  " + r.text("CITY");
}

std::string line_row(const Record& r) {
  const double qty = r.number("QTY");
  const double unitcost = r.number("UNITCOST");
  const double deprec = r.number("DEPREC");
  // The operations in the order of the browse expression: ROUND(x, 2), then
  // STR(x, 10, 2).
  const double repl = round_half_away(qty * unitcost, 2);
  // Each amount is rounded on its own, so the two need not add up to repl: quantity 1 at 0.01 with
  // DEPREC 50 gives 0.005 for both, shown as 0.01 and 0.01 against a repl of 0.01.
  const double depreciation = round_half_away((qty * (deprec * unitcost)) / 100, 2);
  const double acv = round_half_away((qty * ((100 - deprec) * unitcost)) / 100, 2);
  return r.text("PHASE") + "  " + r.text("COSTCODE") + " " + r.text("DESCRIPT").substr(0, 18) +
         str_number(qty, 8, 2) + " " + r.text("UNIT") + str_number(unitcost, 9, 2) + str_number(repl, 10, 2) +
         str_number(depreciation, 10, 2) + str_number(acv, 10, 2);
}

// Codes are compared exactly, in lower case. An unknown one changes just the four numbers and
// leaves the other settings from an earlier call in place.
void SETPARAM(std::string_view comefrom, int xt, int xl, int xb, int xr, std::string_view estnumb,
              ModuleParams& params) {
  params.T = xt;
  params.L = xl;
  params.B = xb;
  params.R = xr;
  if (comefrom == "bi") {
    params.cur_base = "Es_ident";
    params.cur_index = "Es_estx";
    params.maintmodul = "idmaint";
    params.menuno = 5;
    params.browse_row = ident_row;
    params.heading = kIdentHeading;
  } else if (comefrom == "bt") {
    params.cur_base = "Es_trade";
    params.cur_index = "Es_tradx";
    params.maintmodul = "trmaint";
    params.menuno = 5;
    params.browse_row = trade_row;
    params.heading = kTradeHeading;
  } else if (comefrom == "bs") {
    params.cur_base = "Es_costh";
    params.cur_index = "Es_costx";
    params.maintmodul = "codemaint";
    params.menuno = 6;
    params.browse_row = costcode_row;
    params.heading = kCostcodeHeading;
  } else if (comefrom == "bv") {
    params.cur_base = "Es_vend";
    params.cur_index = "Es_vendx";
    params.maintmodul = "vendmaint";
    params.menuno = 5;
    params.browse_row = vendor_row;
    params.heading = kVendorHeading;
  } else if (comefrom == "de") {
    // The one case that uses estnumb, which names both table and index. maintmodul and menuno are
    // not set here and keep their previous values.
    params.cur_base = std::string(estnumb);
    params.cur_index = std::string(estnumb);
    params.browse_row = line_row;
    params.heading = kLineHeading;
  }
}

}  // namespace cw::data
