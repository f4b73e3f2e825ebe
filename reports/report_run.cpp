/*
 * Holds one report's run together: open() readies the tables, start_printing() sets the page
 * number, wait box and output, and close() delivers the report and closes the tables. Table
 * statuses go through check(), which ends the program under proc_, except in the destructor.
 */
#include "reports/report_run.h"

#include "ui/dialogs.h"

namespace cw::reports {

ReportRun::ReportRun(ReportContext& r, std::string_view title, const char* proc)
    : r_(r),
      title_(title),
      proc_(proc),
      session_(r),
      pages_(r.channel,
             figures::PageHeader{title, r.settings.company, r.settings.second_header_line, r.state.today},
             &r.channel.page) {}

// The status is dropped because a destructor that throws during unwinding would terminate the
// program.
ReportRun::~ReportRun() { (void)r_.env.data.close_all(); }

data::Table& ReportRun::open(int area, std::string_view table, std::string_view index) {
  data::WorkAreas& areas = r_.env.data;
  check(areas.select(area));
  check(areas.use(table, index));
  check(areas.current()->go_top());
  return *areas.current();
}

void ReportRun::close_area(int area, int then) {
  data::WorkAreas& areas = r_.env.data;
  check(areas.select(area));
  check(areas.close());
  check(areas.select(then));
}

void ReportRun::no_records() {
  ui::show_error(r_.env.console, "No records found!", ui::PopupColors::both(r_.env.colors.errcolor));
}

bool ReportRun::start_printing(const PrintDestination& destination, std::string_view estimate) {
  r_.channel.page = 1;
  ui::show_wait_box(r_.env.console, r_.env.waitbox);
  if (!session_.start(destination)) return false;
  r_.channel.name_job(job_title(title_, estimate));
  return true;
}

void ReportRun::check(const data::Status& st) const { data::fatal_unless_ok(st, proc_); }

// The report is delivered first, so a failure in closing the tables cannot hold it back.
void ReportRun::close() {
  session_.close();
  check(r_.env.data.close_all());
}

}  // namespace cw::reports
