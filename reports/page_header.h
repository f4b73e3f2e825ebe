#pragma once
// The page header every report prints at the top of each page (TOPREPORT1),
// and the texts of the page-row protocol shared by the reports.
//
//   row 1: the company line (32 characters) from column 2, "CLAIMWRIGHT"
//          from column 69
//   row 2: the second header line from column 2, "Page" at 62, the page
//          number at 67 (up to three digits, no leading blanks; "***" from
//          1000 on), today's date at 72
//   row 3: the report's title, centred on 80 columns
//   row 4: 80 dashes
//
// Row 0 of every page stays empty. The header does not eject: a report
// ejects before the header of every page after the first.
#include <string>
#include <string_view>

#include "base/date.h"
#include "reports/print_channel.h"

namespace cw::reports {

struct PageHeader {
  std::string_view title;  // REPHEAD
  std::string_view company;      // X_COMP
  std::string_view second_line;  // X_LINE
  Date today;                    // TDATE
};

// Prints the header with the channel's page number, then counts the page
// and sets the report's row counter to 4.
void print_page_header(PrintChannel& channel, const PageHeader& header, int* prow);

inline const std::string kDashes(80, '-');
inline constexpr std::string_view kContinuedNext = "Continued next page..";
inline constexpr std::string_view kContinuedFrom = "Continued from previous page..";

}  // namespace cw::reports
