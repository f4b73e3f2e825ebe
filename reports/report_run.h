#pragma once
// One run of a report, the part every report shares: the tables it opens
// in their work areas (all closed again however the run ends), the wait box
// and the check of the printer (or of the text file), the pages with the
// report's title, and the closing sequence. What a report prints is its
// layout (figures/report_layouts.h); a failure of the tables ends the
// program with the report's procedure name.
#include <string_view>

#include "data/status.h"
#include "data/table.h"
#include "figures/report_layouts.h"
#include "reports/print_destination.h"
#include "reports/report_context.h"

namespace cw::reports {

class ReportRun {
 public:
  ReportRun(ReportContext& r, std::string_view title, const char* proc);
  ~ReportRun();
  ReportRun(const ReportRun&) = delete;
  ReportRun& operator=(const ReportRun&) = delete;

  // Selects `area`, opens the table with its index there and goes to its
  // first record.
  data::Table& open(int area, std::string_view table, std::string_view index);
  // Closes the table of `area` and selects `then`.
  void close_area(int area, int then);

  // The error pop-up "No records found!".
  void no_records();
  // PAGE = 1, the wait box, then the printer check or the text file
  // (PRINTGO; the listings' PRINTOK with the printer) and the job named
  // after the title (and the estimate, if any). False when the user gave up.
  bool start_printing(const PrintDestination& destination, std::string_view estimate = {});

  figures::ReportPages& pages() { return pages_; }
  // A status that is not Ok ends the program with the report's name.
  void check(const data::Status& st) const;
  // The closing sequence, then every table closed.
  void close();

  ReportContext& context() { return r_; }

 private:
  ReportContext& r_;
  std::string_view title_;
  const char* proc_;
  PrintSession session_;
  figures::ReportPages pages_;
};

}  // namespace cw::reports
