#include "app/menu_actions.h"

#include "maint/master_browse.h"

namespace cw::app {

// Each entry's module is bound here as it is built; an entry without one
// returns to the menu bar.
void run_master_browse(Program& p) { maint::manitem(p.env, p.params, p.estimate); }
void run_line_browser(Program&) {}
void run_append_file(Program&) {}
void run_summary_report(Program&) {}
void run_detail_report(Program&) {}
void run_ident_listing(Program&) {}
void run_code_listing(Program&) {}

}  // namespace cw::app
