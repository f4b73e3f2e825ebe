/*
 * Prints the four header rows of a page and advances the channel's page counter, so each call
 * numbers the next page.
 */
#include "reports/page_header.h"

#include "base/number_format.h"
#include "base/text.h"

namespace cw::reports {

void print_page_header(PrintChannel& channel, const PageHeader& header, int* prow) {
  std::string page = str_number(channel.page, 3, 0);
  page.erase(0, page.find_first_not_of(' '));
  const int title_len = static_cast<int>(header.title.size());
  channel.say(1, 2, fit_text(header.company, 32));
  channel.say(1, 69, "CLAIMWRIGHT");
  channel.say(2, 2, fit_text(header.second_line, 32));
  channel.say(2, 62, "Page");
  channel.say(2, 67, page);
  channel.say(2, 72, header.today.to_mdy());
  // Centred on 80 columns, rounding down: a 23-character title starts at column 28. A title over
  // 80 starts at column 0.
  channel.say(3, title_len > 80 ? 0 : (80 - title_len) / 2, header.title);
  channel.say(4, 0, kDashes);
  ++channel.page;
  *prow = 4;
}

}  // namespace cw::reports
