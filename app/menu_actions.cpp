#include "app/menu_actions.h"

#include "estimate/append.h"
#include "estimate/line_browser.h"
#include "maint/master_browse.h"

namespace cw::app {

// Each entry's module is bound here as it is built; an entry without one
// returns to the menu bar.
void run_master_browse(Program& p) { maint::manitem(p.env, p.params, p.estimate); }
void run_line_browser(Program& p) { estimate::manest(p.env, p.params, p.estimate, p.carry_over, p.lookkey); }
void run_append_file(Program& p) { estimate::append_from_estimate(p.env, p.params); }
void run_summary_report(Program&) {}
void run_detail_report(Program&) {}
void run_ident_listing(Program&) {}
void run_code_listing(Program&) {}

}  // namespace cw::app
