/*
 * Prints two master tables, each through its own ReportRun: open the table in its work area, show
 * the title, start the printer, let the figures code lay out the pages, then close. Nothing is
 * sent to the pages until start_printing has succeeded.
 */
#include "reports/listings.h"

#include <string_view>

#include "figures/report_layouts.h"
#include "reports/report_run.h"
#include "ui/message_rows.h"

namespace cw::reports {

namespace {

constexpr int kRegisterArea = 1;
constexpr int kCostCodeArea = 3;

// The listing's title on row 0 over a cleared work area.
void show_title(ReportContext& r, std::string_view row0) {
  ui::Screen& s = r.env.screen();
  ui::clear_bottom_message(s, r.env.colors);
  ui::show_top_message(s, r.env.colors, row0);
  ui::clear_work_area(s, r.env.colors);
}

}  // namespace

void print_ident_listing(ReportContext& r) {
  ReportRun run(r, "ESTIMATE IDENTIFICATION", "PRID");
  data::Table& reg = run.open(kRegisterArea, "ES_IDENT", "Es_estx");
  show_title(r, "Report estimate identification");
  // Tested before the printer is started, so an empty register ends here without the user being
  // asked about the printer.
  if (reg.eof()) {
    run.no_records();
    return;
  }
  if (!run.start_printing(PrintDestination::printer())) return;
  run.check(reg.go_top());
  run.check(figures::ident_listing_pages(run.pages(), reg));
  run.close();
}

void print_code_listing(ReportContext& r) {
  ReportRun run(r, "STANDARD COSTCODES", "PRCODES");
  data::Table& codes = run.open(kCostCodeArea, "ES_COSTH", "Es_costx");
  show_title(r, "Report standard costcodes");
  // No test for an empty table comes before this, so the page layout runs even without cost codes.
  if (!run.start_printing(PrintDestination::printer())) return;
  run.check(figures::code_listing_pages(run.pages(), codes));
  run.close();
}

}  // namespace cw::reports
