// The report layouts on a page sink of their own, without screen or printer.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/clock.h"
#include "data/data_location.h"
#include "schema/layouts.h"
#include "data/work_areas.h"
#include "figures/report_layouts.h"
#include "tests/support/estimate_lines.h"
#include "tests/support/memory_file_system.h"

namespace cw::figures {
namespace {

// Each page as rows of text, placed texts overwriting what stood there.
struct PagesOnPaper final : PageSink {
  std::vector<std::map<int, std::string>> pages{1};
  void say(int row, int col, std::string_view text) override {
    std::string& r = pages.back()[row];
    if (r.size() < static_cast<size_t>(col) + text.size()) r.resize(static_cast<size_t>(col) + text.size(), ' ');
    r.replace(static_cast<size_t>(col), text.size(), text);
  }
  void eject() override { pages.emplace_back(); }
  // The rows of every page that hold `label`, from the column of `label`.
  std::vector<std::string> rows_with(std::string_view label) const {
    std::vector<std::string> out;
    for (const auto& page : pages)
      for (const auto& [row, text] : page)
        if (text.find(label) != std::string::npos) out.push_back(text.substr(text.find(label)));
    return out;
  }
};

struct ReportLayouts : ::testing::Test {
  data::MemoryFileSystem fs;
  data::DataLocation location{fs, "/data"};
  FixedClock clock{Date{2026, 12, 25}};
  data::WorkAreas areas{location, clock};

  ReportLayouts() {
    fs.make_directory("/data");
    EXPECT_TRUE(data::ensure_master_tables(areas).ok());
  }

  data::Table& lines(const std::vector<testing::TestLine>& rows) {
    EXPECT_TRUE(data::create_estimate_files(areas, "00123").ok());
    EXPECT_TRUE(areas.select(2).ok());
    EXPECT_TRUE(areas.use("00123", "00123").ok());
    data::Table& t = *areas.current();
    EXPECT_TRUE(testing::append_lines(t, rows).ok());
    EXPECT_TRUE(t.go_top().ok());
    return t;
  }
};

// The detail report's phase totals are the summary's phase rows: the same
// runs, the same cents, also where one phase comes in two runs.
TEST_F(ReportLayouts, DetailAndSummaryPrintTheSamePhaseRuns) {
  // An index that no longer follows the table gives 01, 03, 01: the
  // lines in record order, as appended.
  data::Table& t = lines({{.phase = "01", .phasedesc = "KITCHEN", .costcode = "A", .qty = 2.5, .unitcost = 0.41},
                          {.phase = "03", .phasedesc = "HALL", .costcode = "A", .qty = 3, .unitcost = 3.33,
                           .deprec = 50},
                          {.phase = "01", .phasedesc = "KITCHEN", .costcode = "B", .qty = 1, .unitcost = 9.99}});
  t.detach_index();
  LineFields fields;
  ASSERT_TRUE(LineFields::of(t.layout(), "00123", &fields).ok());

  int page = 1;
  PagesOnPaper summary, detail;
  ReportPages summary_pages(summary, PageHeader{"ESTIMATE SUMMARY", "", "", Date{}}, &page);
  ASSERT_TRUE(t.go_top().ok());
  ASSERT_TRUE(estimate_summary_pages(summary_pages, t, fields, RegisterFigures{}, 20).ok());
  ReportPages detail_pages(detail, PageHeader{"ESTIMATE DETAIL", "", "", Date{}}, &page);
  ASSERT_TRUE(t.go_top().ok());
  ASSERT_TRUE(estimate_detail_pages(detail_pages, t, fields, false, 20).ok());

  // Summary rows: description at 2, amounts at 36, 53, 70.
  std::vector<std::string> summary_runs;
  for (const auto& [row, text] : summary.pages[0])
    if (row >= 23 && text.size() == 80 && text.substr(0, 2) == "  " && text[2] != ' ')
      summary_runs.push_back(text.substr(36));
  const std::vector<std::string> detail_runs = detail.rows_with("Total ..............");
  ASSERT_EQ(detail_runs.size(), 3u);
  ASSERT_EQ(summary_runs.size(), 3u);
  // 1.025 -> 1.03 alone; 9.99 at 50 % -> 4.995 -> 5.00 twice; 9.99 alone.
  const char* const want[][3] = {{"1.03", "0.00", "1.03"}, {"9.99", "5.00", "5.00"}, {"9.99", "0.00", "9.99"}};
  for (size_t i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      const std::string cents = want[i][k];
      const std::string shown = std::string(10 - cents.size(), ' ') + cents;
      EXPECT_EQ(summary_runs[i].substr(static_cast<size_t>(17 * k), 10), shown) << "summary run " << i;
      EXPECT_EQ(detail_runs[i].substr(static_cast<size_t>(20 + 10 * k), 10), shown) << "detail run " << i;
    }
  }
  EXPECT_EQ(detail.rows_with("Estimate Total .....").at(0).substr(20), "     21.01      5.00     16.02");
}

}  // namespace
}  // namespace cw::figures
