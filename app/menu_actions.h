#pragma once
// The composition root: binds each menu entry to the module that serves it
// and hands that module exactly the state slices it uses. The menu loop
// (appmain.cpp) does the entry's own steps (title row, estimate picker,
// module code) and then calls one of these.
#include "app/program.h"

namespace cw::app {

void run_master_browse(Program& p);   // Basics a-c: MANITEM over the module of p.params
void run_line_browser(Program& p);    // Development a: MANEST of the current estimate
void run_append_file(Program& p);     // Development b: APPEND
void run_summary_report(Program& p);  // Reports a: PRSUM
void run_detail_report(Program& p);   // Reports b: PRTAB
void run_ident_listing(Program& p);   // Reports c: PRID
void run_code_listing(Program& p);    // Reports d: PRCODES

}  // namespace cw::app
