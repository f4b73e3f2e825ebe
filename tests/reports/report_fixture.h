#pragma once
// The world a report test runs in: a data location in memory with the
// master tables, a scripted console, the reports' state and a print channel
// to a recording printer. Helpers add register records, estimates with
// lines and cost codes through the data layer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "data/data_location.h"
#include "schema/layouts.h"
#include "tests/support/estimate_lines.h"
#include "tests/support/memory_file_system.h"
#include "data/open_error.h"
#include "schema/settings.h"
#include "data/work_areas.h"
#include "maint/current_estimate.h"
#include "maint/module_env.h"
#include "reports/print_channel.h"
#include "reports/report_context.h"
#include "reports/report_state.h"
#include "tests/support/printed_pages.h"
#include "tests/support/recording_print_device.h"
#include "tests/support/status_assertions.h"
#include "tests/support/test_console.h"
#include "ui/color_scheme.h"
#include "ui/failure.h"

namespace cw::reports::testing {

// The row-0 open-error prompt, as the program shows it.
class PromptOpenErrors final : public data::OpenErrorHandler {
 public:
  explicit PromptOpenErrors(ui::Console& console) : console_(console) {}
  bool retry(const std::string& file_name, int dos_code) override {
    asked.push_back(ui::open_error_text(file_name, dos_code));
    return ui::retry_prompt(console_, asked.back());
  }
  std::vector<std::string> asked;

 private:
  ui::Console& console_;
};

struct Line {
  std::string phase, phasedesc, costcode, descript;
  double qty = 0;
  std::string unit;
  double unitcost = 0, deprec = 0;
  double length = 0, width = 0, height = 0;
};

struct ReportTest : ::testing::Test {
  ReportTest() {
    fs.make_directory("/data");
    EXPECT_TRUE(data::ensure_master_tables(areas).ok());
    settings.company = fit_text("ACME ADJUSTERS", 32);
    settings.second_header_line = fit_text("MAIN OFFICE", 32);
    state.today = Date{2026, 12, 22};
    estimate.number = "00123   ";
  }

  data::MemoryFileSystem fs;
  data::DataLocation location{fs, "/data"};
  FixedClock clock{Date{2026, 12, 22}};
  cw::testing::TestConsole tc;
  PromptOpenErrors prompt{tc.console};
  data::WorkAreas areas{location, clock, &prompt};
  ui::ColorScheme colors = ui::ColorScheme::for_display(true);
  ui::EntrySettings entry;
  ui::WaitBoxState waitbox;
  maint::ModuleEnv env{tc.console, clock, areas, colors, entry, waitbox};
  data::Settings settings;
  ReportState state;
  cw::testing::RecordingPrintDevice printer;
  PrintChannel channel{tc.console, printer};
  ReportContext ctx{env, settings, state, channel};
  maint::CurrentEstimate estimate;

  void keys(std::initializer_list<int> ks) { tc.keys.add(ks); }
  void type(std::string_view text) { tc.keys.type(text); }
  ui::Screen& screen() { return tc.console.screen(); }

  // A register record; `fill` sets more fields on it.
  void add_register(const std::string& est_no, const std::function<void(data::Table&)>& fill = {}) {
    ASSERT_OK(areas.select(6));
    ASSERT_OK(areas.use("ES_IDENT", "Es_estx"));
    data::Table& t = *areas.current();
    ASSERT_OK(t.append_blank());
    ASSERT_OK(t.replace("EST_NO", est_no));
    if (fill) fill(t);
    ASSERT_OK(areas.close());
    ASSERT_OK(areas.select(1));
  }

  // The estimate's files, with these lines appended in order.
  void add_estimate(const std::string& est_no, const std::vector<Line>& lines) {
    ASSERT_OK(data::create_estimate_files(areas, est_no));
    ASSERT_OK(areas.select(6));
    ASSERT_OK(areas.use(est_no, est_no));
    std::vector<cw::testing::TestLine> rows;
    for (const Line& l : lines)
      rows.push_back({.phase = l.phase, .phasedesc = l.phasedesc, .costcode = l.costcode, .descript = l.descript,
                      .qty = l.qty, .unit = l.unit, .unitcost = l.unitcost, .deprec = l.deprec, .length = l.length,
                      .width = l.width, .height = l.height});
    ASSERT_OK(cw::testing::append_lines(*areas.current(), rows));
    ASSERT_OK(areas.close());
    ASSERT_OK(areas.select(1));
  }

  void add_cost_code(const std::string& code, const std::string& trade, const std::string& descript,
                     const std::string& unit, double unitcost) {
    ASSERT_OK(areas.select(6));
    ASSERT_OK(areas.use("ES_COSTH", "Es_costx"));
    data::Table& t = *areas.current();
    ASSERT_OK(t.append_blank());
    ASSERT_OK(t.replace("COSTCODE", code));
    ASSERT_OK(t.replace("TRADE", trade));
    ASSERT_OK(t.replace("DESCRIPT", descript));
    ASSERT_OK(t.replace("UNIT", unit));
    ASSERT_OK(t.replace("UNITCOST", unitcost));
    ASSERT_OK(areas.close());
    ASSERT_OK(areas.select(1));
  }

  // The only job the printer received, as printed pages; a stream that
  // breaks the byte rules fails the test.
  cw::testing::PrintedPages printed() {
    EXPECT_EQ(printer.jobs.size(), 1u);
    if (printer.jobs.empty()) return {};
    cw::testing::PrintedPages pages = cw::testing::print_bytes(printer.jobs.back());
    for (const std::string& f : pages.faults) ADD_FAILURE() << f;
    return pages;
  }

  // Every table closed, the areas as a report must leave them.
  bool all_closed() {
    for (int a = 1; a <= data::WorkAreas::kAreaCount; ++a)
      if (areas.area(a) != nullptr) return false;
    return true;
  }
};

}  // namespace cw::reports::testing
