#pragma once
// The page header every report prints at the top of each page, on the
// print channel with its page counter; the layout is
// figures/report_layouts.h's.
#include "figures/report_layouts.h"
#include "reports/print_channel.h"

namespace cw::reports {

using figures::kContinuedFrom;
using figures::kContinuedNext;
using figures::kDashes;
using figures::PageHeader;

inline void print_page_header(PrintChannel& channel, const PageHeader& header, int* prow) {
  figures::print_page_header(channel, header, &channel.page, prow);
}

}  // namespace cw::reports
