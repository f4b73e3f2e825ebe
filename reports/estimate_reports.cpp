#include "reports/estimate_reports.h"

#include <string>
#include <string_view>

#include "schema/layouts.h"
#include "figures/estimate_figures.h"
#include "figures/report_layouts.h"
#include "reports/print_destination.h"
#include "reports/report_run.h"

namespace cw::reports {

namespace {

constexpr int kLinesArea = 2;
constexpr int kRegisterArea = 5;

// The steps both estimate reports share, from the print options to the
// first page's identification block.
class EstimateReport {
 public:
  EstimateReport(ReportContext& r, const maint::CurrentEstimate& estimate, std::string_view title, const char* proc)
      : run_(r, title, proc), estimate_(estimate) {}

  // The print options, the check for lines, the wait box and the printer
  // check. False when the report ends here.
  bool start() {
    ReportContext& r = run_.context();
    const PrintDestination destination = print_options_dialog(r);
    if (destination.kind == PrintDestination::Kind::kCancelled) return false;

    std::string name;
    run_.check(data::estimate_file_name(estimate_.number, &name));
    lines_ = &run_.open(kLinesArea, name, name);
    run_.check(figures::LineFields::of(lines_->layout(), name, &fields_));
    if (lines_->eof()) {
      run_.no_records();
      return false;
    }
    return run_.start_printing(destination, estimate_.number);
  }

  // Page 1: the header and the claim identification (rows 1-19); the
  // register is closed again. Returns the row counter (20), with the lines
  // on their first one and the register's figures in `reg`.
  int first_page(figures::RegisterFigures* reg) {
    data::Table& register_table = run_.open(kRegisterArea, "ES_IDENT", "Es_estx");
    run_.check(register_table.seek(estimate_.number));
    *reg = figures::register_figures(register_table.record());
    const int prow = figures::estimate_first_page(run_.pages(), register_table.record());
    run_.close_area(kRegisterArea, kLinesArea);
    run_.check(lines_->go_top());
    return prow;
  }

  ReportRun& run() { return run_; }
  data::Table& lines() { return *lines_; }
  const figures::LineFields& fields() const { return fields_; }

 private:
  ReportRun run_;
  const maint::CurrentEstimate& estimate_;
  data::Table* lines_ = nullptr;
  figures::LineFields fields_;
};

}  // namespace

void print_estimate_summary(ReportContext& r, const maint::CurrentEstimate& estimate) {
  EstimateReport rep(r, estimate, "ESTIMATE SUMMARY", "PRSUM");
  if (!rep.start()) return;
  figures::RegisterFigures reg;
  const int prow = rep.first_page(&reg);
  rep.run().check(figures::estimate_summary_pages(rep.run().pages(), rep.lines(), rep.fields(), reg, prow));
  rep.run().close();
}

void print_estimate_detail(ReportContext& r, const maint::CurrentEstimate& estimate) {
  EstimateReport rep(r, estimate, "ESTIMATE DETAIL", "PRTAB");
  if (!rep.start()) return;
  figures::RegisterFigures unused;  // the detail report prints no overhead, profit or deductible
  const int prow = rep.first_page(&unused);
  rep.run().check(figures::estimate_detail_pages(rep.run().pages(), rep.lines(), rep.fields(),
                                                 r.settings.prints_cost_codes, prow));
  rep.run().close();
}

}  // namespace cw::reports
