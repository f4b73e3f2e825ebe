// Reports end to end: the built program in a pseudo-terminal, with the
// tables built beforehand through the data layer in its folder.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "data/data_location.h"
#include "data/file_system.h"
#include "schema/layouts.h"
#include "data/work_areas.h"
#include "first_start.h"
#include "pty_harness.h"
#include "tests/support/pdf_pages.h"
#include "tests/support/printed_pages.h"
#include "tests/support/private_spooler.h"
#include "tests/support/report_examples.h"
#include "tests/support/file_bytes.h"

namespace cw::e2e {
namespace {

// Drives the built program through its Reports menu and checks what comes out as a text file, as a
// spooled job and as a PDF. SetUp() fills a fresh folder with tables and closes them, then each
// test calls start() to run the program on that folder. Screen text paces the keys: a test waits
// for the prompt or menu hint that shows the last key was taken before it sends the next that
// depends on it. Finished reports are split into pages and rows and compared with fixed cells or a
// golden file.
const std::string kProgram = std::string(CW_BINARY_DIR) + "/claimwright";

using cw::testing::file_bytes;

// Holds one folder and one program run per test. The order is SetUp(), start(), open_reports()
// once, the report itself, then quit(), which waits for the program to end before TearDown()
// deletes the folder.
class ReportsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/claimwright-reports-XXXXXX";
    // mkdtemp() writes the generated name over the X's in tmpl, so the array must be writable and
    // dir_ is set only afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    data::DataLocation location(fs_, dir_);
    // The same day as the one start() types, 12/22/26, which the costcodes test expects in its
    // page heading.
    FixedClock clock(Date{2026, 12, 22});
    data::WorkAreas areas(location, clock);
    ASSERT_TRUE(data::ensure_master_tables(areas).ok());
    ASSERT_TRUE(cw::testing::add_worked_example(areas).ok());
    // Adds costcodes C001, C002 and C003 at unit costs 2.50, 5.00 and 7.50. The costcodes listing
    // is checked against the first and the last of these.
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(areas.select(6).ok());
      ASSERT_TRUE(areas.use("ES_COSTH", "Es_costx").ok());
      data::Table& t = *areas.current();
      ASSERT_TRUE(t.append_blank().ok());
      ASSERT_TRUE(t.replace("COSTCODE", "C00" + std::to_string(i)).ok());
      ASSERT_TRUE(t.replace("TRADE", "PL").ok());
      ASSERT_TRUE(t.replace("DESCRIPT", "PIPE").ok());
      ASSERT_TRUE(t.replace("UNIT", "LF").ok());
      ASSERT_TRUE(t.replace("UNITCOST", i * 2.5).ok());
    }
    // The program opens these same tables from its own process, so they are closed here, with the
    // result checked, before start() can run.
    ASSERT_TRUE(areas.close_all().ok());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Starts the program (first start: title, today's date typed as 12/22/26,
  // the setup dialog with both header lines) and waits for the menu bar.
  void start(const std::map<std::string, std::string>& env = {}) {
    PtyOptions options;
    options.working_dir = dir_;
    options.env = env;
    app_ = std::make_unique<PtyProcess>(kProgram, options);
    // A failed ASSERT_ returns from this helper only. The company name typed here is looked for at
    // the top of the printed costcodes page.
    ASSERT_TRUE(first_start(*app_, {.date_keys = "122226", .company = "ACME ADJUSTERS", .second_line = "MAIN OFFICE"}));
  }
  void wait_for_bar() {
    // Row 24 shows the hint of the highlighted menu item. Either hint means the bar is back: the
    // first item's, or that of Reports, where the highlight stays after a report.
    ASSERT_TRUE(app_->wait_until([&] { return app_->row_text(24).find("Enter master data") != std::string::npos ||
                                              app_->row_text(24).find("Print reports") != std::string::npos; }))
        << app_->screen_text();
  }
  // Opens the Reports drop-down from the menu bar.
  void open_reports() {
    // Counts from the first item, so this works only right after start(). Later in a test the
    // highlight is still on Reports, and a plain Enter opens the drop-down.
    app_->send(Key::kRight);
    app_->send(Key::kRight);
    ASSERT_TRUE(app_->wait_for_row_text(24, "Print reports")) << app_->screen_text();
    app_->send(Key::kEnter);
    ASSERT_TRUE(app_->wait_for_row_text(2, "a. Estimate summary")) << app_->screen_text();
  }
  void quit() {
    // End jumps to the Quit item from wherever the highlight is, so the test need not know its
    // position.
    app_->send(Key::kEnd);
    ASSERT_TRUE(app_->wait_for_row_text(24, "Quit Claimwright Program")) << app_->screen_text();
    app_->send(Key::kEnter);
    auto status = app_->wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(app_->terminal_restored());
  }

  data::PosixFileSystem fs_;
  std::string dir_;
  // Null until start(), since the process begins in its constructor and needs the environment the
  // test chose.
  std::unique_ptr<PtyProcess> app_;
};

TEST_F(ReportsE2E, EstimateSummaryToATextFile) {
  start();
  open_reports();
  // Esc in the estimate picker: back on the menu bar, nothing asked or
  // printed.
  app_->send(Key::kEnter);  // a. Estimate summary
  ASSERT_TRUE(app_->wait_for_text("EST NO DESCRIPTION")) << app_->screen_text();
  EXPECT_NE(app_->row_text(0).find("Report estimate summary"), std::string::npos) << app_->row_text(0);
  app_->send(Key::kEsc);
  wait_for_bar();
  EXPECT_FALSE(app_->screen_contains("Enter Choice:"));
  app_->send(Key::kEnter);
  ASSERT_TRUE(app_->wait_for_row_text(2, "a. Estimate summary")) << app_->screen_text();

  app_->send(Key::kEnter);  // a. Estimate summary
  ASSERT_TRUE(app_->wait_for_text("EST NO DESCRIPTION")) << app_->screen_text();
  ASSERT_TRUE(app_->wait_for_text("00123    WATER DAMAGE")) << app_->screen_text();
  app_->send(Key::kEnter);
  ASSERT_TRUE(app_->wait_for_text("Enter Choice:")) << app_->screen_text();
  EXPECT_TRUE(app_->screen_contains("2  Print to text file"));
  // The choice is taken on the single key, with no Enter. The file name below does need its "\r".
  app_->send("2");
  ASSERT_TRUE(app_->wait_for_text("Filename:")) << app_->screen_text();
  ASSERT_TRUE(app_->wait_for_row_text(24, "Enter max 8-digit text filename. System shall add (.prn) extension"));
  app_->send("abc\r");
  wait_for_bar();

  // b. Estimate detail, from the same drop-down, to another file.
  app_->send(Key::kEnter);
  ASSERT_TRUE(app_->wait_for_row_text(2, "a. Estimate summary")) << app_->screen_text();
  // The drop-down reopens on the item last used, here a, so one Down reaches b.
  app_->send(Key::kDown);
  ASSERT_TRUE(app_->wait_for_row_text(24, "Print estimate detail categorized by phase")) << app_->screen_text();
  app_->send(Key::kEnter);
  ASSERT_TRUE(app_->wait_for_text("EST NO DESCRIPTION")) << app_->screen_text();
  app_->send(Key::kEnter);
  ASSERT_TRUE(app_->wait_for_text("Enter Choice:")) << app_->screen_text();
  app_->send("2");
  ASSERT_TRUE(app_->wait_for_text("Filename:")) << app_->screen_text();
  app_->send("detail\r");
  wait_for_bar();
  quit();
  std::vector<std::string> reports;
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    if (entry.path().extension() == ".PRN") reports.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted before the comparison.
  // Exactly two files also shows that the picker left with Esc wrote none.
  std::sort(reports.begin(), reports.end());
  EXPECT_EQ(reports, (std::vector<std::string>{"ABC.PRN", "DETAIL.PRN"}));
  const cw::testing::PrintedPages detail = cw::testing::print_bytes(file_bytes(dir_ + "/DETAIL.PRN"));
  EXPECT_TRUE(detail.faults.empty());
  // The arguments are page, row, first column and width: 15 characters from column 32.
  EXPECT_EQ(detail.at(1, 3, 32, 15), "ESTIMATE DETAIL");
  EXPECT_EQ(detail.row(1, 20).substr(0, 12), "01 - KITCHEN");
  // The third figure is the first less the second: 133.50 - 3.35 = 130.15.
  EXPECT_EQ(detail.at(1, 28, 30, 50), "Total ..............    133.50      3.35    130.15");

  const std::string golden = file_bytes(std::string(CW_SOURCE_DIR) + "/tests/reports/golden/summary_00123.prn");
  // Without this check, an empty golden file would match an empty report.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(file_bytes(dir_ + "/ABC.PRN"), golden);
}

TEST_F(ReportsE2E, StandardCostcodesToTheSpooler) {
  cw::testing::PrivateSpooler spooler;
  ASSERT_EQ(spooler.error(), "");
  start(spooler.env());
  open_reports();
  // Three steps down lead from a to d.
  for (int i = 0; i < 3; ++i) app_->send(Key::kDown);
  ASSERT_TRUE(app_->wait_for_row_text(24, "Print standard costcodes listing")) << app_->screen_text();
  app_->send(Key::kEnter);
  const auto job = spooler.take_job();
  ASSERT_TRUE(job.has_value());
  wait_for_bar();

  // c. Estimate identification, then the queue stopped: the "Printer
  // Error" box, and Esc gives the listing up.
  app_->send(Key::kEnter);
  ASSERT_TRUE(app_->wait_for_row_text(6, "d. Standard costcodes")) << app_->screen_text();
  // The highlight was left on d, so one Up reaches c. The third time round it is already on c and
  // Enter is enough.
  app_->send(Key::kUp);
  ASSERT_TRUE(app_->wait_for_row_text(24, "Print estimate identifications listing")) << app_->screen_text();
  app_->send(Key::kEnter);
  const auto ident = spooler.take_job();
  ASSERT_TRUE(ident.has_value());
  wait_for_bar();
  EXPECT_EQ(cw::testing::print_bytes(*ident).at(1, 5, 5, 27), "  ESTIMATE NUMBER: 00123   ");

  // Stopped only after both earlier jobs were taken, so that no_jobs() below speaks for the
  // abandoned listing alone.
  ASSERT_TRUE(spooler.stop_queue());
  app_->send(Key::kEnter);
  ASSERT_TRUE(app_->wait_for_row_text(5, "c. Estimate identification")) << app_->screen_text();
  app_->send(Key::kEnter);
  ASSERT_TRUE(app_->wait_for_text("Printer Error")) << app_->screen_text();
  EXPECT_TRUE(app_->screen_contains("(Press Esc key to abort this print operation)"));
  app_->send(Key::kEsc);
  wait_for_bar();
  EXPECT_TRUE(spooler.no_jobs());
  quit();
  const cw::testing::PrintedPages pages = cw::testing::print_bytes(*job);
  EXPECT_TRUE(pages.faults.empty());
  ASSERT_EQ(pages.page_count(), 1);
  EXPECT_EQ(pages.row(1, 1).substr(0, 16), "  ACME ADJUSTERS");
  // From column 62 the 18 characters of page number and date run to the right edge of an 80-column
  // line.
  EXPECT_EQ(pages.row(1, 2).substr(62), "Page 1    12/22/26");
  EXPECT_EQ(pages.at(1, 3, 31, 18), "STANDARD COSTCODES");
  EXPECT_EQ(pages.at(1, 8, 0, 23), "     C001    PL    PIPE");
  EXPECT_EQ(pages.at(1, 8, 62, 17), "LF           2.50");
  // The third price, 3 * 2.5. Its field ends in the same column as the 2.50 two rows above: 62 +
  // 17 and 70 + 9 are both 79.
  EXPECT_EQ(pages.at(1, 10, 70, 9), "     7.50");
  EXPECT_EQ(pages.rows(1), 11);
}

// The estimate summary printed from the menus on an office printer (a
// queue that takes PDF): the job is a PDF holding the report's rows, a page
// for each form feed, titled with the report and the estimate.
TEST_F(ReportsE2E, EstimateSummaryToAPrinterThatTakesPdf) {
  cw::testing::PrivateSpooler spooler;
  ASSERT_EQ(spooler.error(), "");
  // The program is not told which queue to use; it prints to the default one, and take_job() below
  // must name the same queue.
  ASSERT_TRUE(spooler.make_default(cw::testing::PrivateSpooler::kPdfQueue));
  start(spooler.env());
  open_reports();
  app_->send(Key::kEnter);  // a. Estimate summary
  ASSERT_TRUE(app_->wait_for_text("00123    WATER DAMAGE")) << app_->screen_text();
  app_->send(Key::kEnter);
  ASSERT_TRUE(app_->wait_for_text("Enter Choice:")) << app_->screen_text();
  app_->send("1");
  const auto job = spooler.take_job(cw::testing::PrivateSpooler::kPdfQueue);
  ASSERT_TRUE(job.has_value()) << app_->screen_text();
  wait_for_bar();
  quit();
  EXPECT_EQ(spooler.last_title(), "Estimate Summary 00123");
  ASSERT_EQ(job->substr(0, 5), "%PDF-");

  const std::string golden = file_bytes(std::string(CW_SOURCE_DIR) + "/tests/reports/golden/summary_00123.prn");
  ASSERT_FALSE(golden.empty());
  const cw::testing::PdfPages pdf = cw::testing::read_pdf(*job);
  ASSERT_EQ(pdf.error, "");
  // Each page of the golden text ends in a form feed, so their number is the page count the PDF
  // must have.
  EXPECT_EQ(pdf.page_count, std::count(golden.begin(), golden.end(), '\f'));
  // Blank rows are left out of the golden side, so this compares the text rows and their order,
  // not the vertical spacing.
  EXPECT_EQ(pdf.pages, cw::testing::non_blank_rows(cw::testing::print_bytes(golden)));
}

}  // namespace
}  // namespace cw::e2e
