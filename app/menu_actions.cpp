/*
 * Forwards each menu action to one module function, unpacking Program into the arguments that
 * function takes. The four report actions first gather theirs into a ReportContext. The menu loop
 * must already have set p.params and p.estimate for the entries that read them.
 */
#include "app/menu_actions.h"

#include "estimate/append.h"
#include "estimate/line_browser.h"
#include "maint/master_browse.h"
#include "reports/estimate_reports.h"
#include "reports/listings.h"

namespace cw::app {

void run_master_browse(Program& p) { maint::run_master_browse(p.env, p.params, p.estimate); }
void run_line_browser(Program& p) {
  estimate::run_line_browser(p.env, p.params, p.estimate, p.carry_over, p.lookup_key);
}
void run_append_file(Program& p) { estimate::append_from_estimate(p.env, p.params); }

namespace {

reports::ReportContext report_context(Program& p) {
  return reports::ReportContext{p.env, p.settings, p.report, p.print_channel};
}

}  // namespace

void run_summary_report(Program& p) {
  reports::ReportContext r = report_context(p);
  reports::print_estimate_summary(r, p.estimate);
}

void run_detail_report(Program& p) {
  reports::ReportContext r = report_context(p);
  reports::print_estimate_detail(r, p.estimate);
}

void run_ident_listing(Program& p) {
  reports::ReportContext r = report_context(p);
  // The two listings take no estimate, so the menu loop calls them without running the estimate
  // picker first.
  reports::print_ident_listing(r);
}

void run_code_listing(Program& p) {
  reports::ReportContext r = report_context(p);
  reports::print_code_listing(r);
}

}  // namespace cw::app
