#pragma once
// The layouts of the four reports, on a page of rows and columns and
// nothing else: what is placed where, where a page breaks, and the figures
// printed. They know no screen, no printer and no file; a report run
// (reports/) opens the tables, asks where the report goes and hands the
// layouts its print channel, and another program can hand them any other
// page sink.
//
// Page header (TOPREPORT1), on every page:
//   row 1: the company line (32 characters) from column 2, "CLAIMWRIGHT"
//          from column 69
//   row 2: the second header line from column 2, "Page" at 62, the page
//          number at 67 (up to three digits, no leading blanks; "***" from
//          1000 on), today's date at 72
//   row 3: the report's title, centred on 80 columns
//   row 4: 80 dashes
// Row 0 of every page stays empty. The header does not eject: a report
// ejects before the header of every page after the first.
//
// The estimate summary and detail report open with the claim
// identification of the register record (rows 5-19 of page 1). The summary
// then prints one row per phase run (28 on page 1, 43 on each further page)
// and the totals block without a page break test; the detail report a
// heading with the room of each run's first line, every line, and the
// run's totals, breaking the page only after a line printed on row 58 or
// below. The identification listing prints eight seven-row blocks a page,
// the cost code listing 52 rows a page under its column headings.
#include <string>
#include <string_view>

#include "base/date.h"
#include "data/record.h"
#include "data/status.h"
#include "data/table.h"
#include "figures/estimate_figures.h"

namespace cw::figures {

// Where a layout places its texts: a text at a page row and column, and
// the end of a page.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void say(int row, int col, std::string_view text) = 0;
  virtual void eject() = 0;
};

struct PageHeader {
  std::string_view title;        // REPHEAD
  std::string_view company;      // X_COMP
  std::string_view second_line;  // X_LINE
  Date today;                    // TDATE
};

// Prints the header with page number *page, counts the page and sets the
// report's row counter to 4.
void print_page_header(PageSink& sink, const PageHeader& header, int* page, int* prow);

inline const std::string kDashes(80, '-');
inline constexpr std::string_view kContinuedNext = "Continued next page..";
inline constexpr std::string_view kContinuedFrom = "Continued from previous page..";

// The pages of one report: its sink, its header and the page counter (PAGE).
class ReportPages {
 public:
  ReportPages(PageSink& sink, const PageHeader& header, int* page) : sink_(sink), header_(header), page_(page) {}

  PageSink& sink() { return sink_; }
  void header(int* prow) { print_page_header(sink_, header_, page_, prow); }
  // "Continued next page.." two rows below prow, an eject, the next header.
  void page_break(int* prow);

 private:
  PageSink& sink_;
  PageHeader header_;
  int* page_;
};

// Page 1 of an estimate report: the header and the claim identification
// from the register record (all blank at the end of the register). Returns
// the row counter after it (20).
int estimate_first_page(ReportPages& pages, const data::Record& register_record);

// The rest of the estimate summary from row `prow`: the column headings,
// one row per phase run of `lines` (from the current line to the end, in
// the table's order) and the totals block with `reg`'s figures.
data::Status estimate_summary_pages(ReportPages& pages, data::Table& lines, const LineFields& fields,
                                    const RegisterFigures& reg, int prow);

// The rest of the estimate detail report from row `prow`: per phase run a
// heading with the room, column headings (with the cost code column when
// `with_codes`), every line and the run's totals; then the estimate totals.
data::Status estimate_detail_pages(ReportPages& pages, data::Table& lines, const LineFields& fields, bool with_codes,
                                   int prow);

// The identification listing, from page 1's header to its last block:
// every record of `reg` from the current one on.
data::Status ident_listing_pages(ReportPages& pages, data::Table& reg);

// The cost code listing, from page 1's header: column headings and every
// record of `codes` from the current one on.
data::Status code_listing_pages(ReportPages& pages, data::Table& codes);

}  // namespace cw::figures
