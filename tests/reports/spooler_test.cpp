// The printer as the system's print spooler: every test runs a private
// scheduler of its own (tests/support/private_spooler.h) whose test queue
// writes each job into a file.
#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "reports/estimate_reports.h"
#include "reports/listings.h"
#include "reports/spooler/spooler_device.h"
#include "tests/reports/report_fixture.h"
#include "tests/support/pdf_pages.h"
#include "tests/support/private_spooler.h"
#include "ui/dialogs.h"

namespace cw::reports::testing {
namespace {

namespace key = ui::key;

struct SpoolerTest : ReportTest {
  SpoolerTest() {
    add_register("00123", [](data::Table& t) {
      ASSERT_OK(t.replace("OVERHEAD", 8.0));
      ASSERT_OK(t.replace("DEDUCT", 100.0));
    });
    add_estimate("00123", {{"01", "KITCHEN AND DINING ROOMS", "C001", "FLOOR TILE", 10, "SQF", 3.35, 10, 12, 10, 8},
                           {"02", "HALL", "C002", "LABOUR", 1, "EA", 100.00, 0}});
    for (int i = 1; i <= 60; ++i) add_cost_code("C" + std::to_string(100 + i), "PL", "PIPE", "LF", i * 1.25);
  }
  void SetUp() override { ASSERT_EQ(spooler.error(), "") << spooler.error(); }

  using Report = void (*)(ReportContext&, const maint::CurrentEstimate&);
  static constexpr Report kEstimateReports[] = {&print_estimate_summary, &print_estimate_detail};

  // Prints `report` to the text file SAME.PRN, then to the spooler; the
  // file's bytes.
  std::string print_to_file_then_spooler(Report report) {
    keys({'2'});
    type("same");
    keys({key::kEnter});
    report(ctx, estimate);
    std::string file = fs.contents("/data/SAME.PRN");
    EXPECT_FALSE(file.empty());
    keys({'1'});
    report(spool_ctx, estimate);
    return file;
  }

  cw::testing::PrivateSpooler spooler;
  SpoolerDevice device;
  PrintChannel spool_channel{tc.console, device};
  ReportContext spool_ctx{env, settings, state, spool_channel};
};

TEST_F(SpoolerTest, EveryReportReachesThePrinterAsTheBytesOfItsTextFile) {
  EXPECT_TRUE(device.is_ready());
  for (Report report : kEstimateReports) {
    EXPECT_EQ(spooler.take_job(), print_to_file_then_spooler(report));
    EXPECT_FALSE(device.last_job_was_pdf());
  }
  EXPECT_EQ(spooler.last_title(), "Estimate Detail 00123");
  // The listings never go to a file: compared with the recording printer.
  for (void (*listing)(ReportContext&) : {&print_ident_listing, &print_code_listing}) {
    printer.jobs.clear();
    listing(ctx);
    listing(spool_ctx);
    ASSERT_EQ(printer.jobs.size(), 1u);
    EXPECT_EQ(spooler.take_job(), printer.jobs[0]);
  }
  EXPECT_EQ(spooler.last_title(), "Standard Costcodes");
  EXPECT_GT(device.last_job(), 0);
}

// An office printer (a queue whose driver takes PDF) gets each report as a
// PDF whose text is the report's rows, a page for each form feed.
TEST_F(SpoolerTest, APrinterThatTakesPdfGetsTheReportDrawnAsAPdf) {
  ASSERT_TRUE(spooler.make_default(cw::testing::PrivateSpooler::kPdfQueue));
  for (Report report : kEstimateReports) {
    const std::string file = print_to_file_then_spooler(report);
    const auto job = spooler.take_job(cw::testing::PrivateSpooler::kPdfQueue);
    ASSERT_TRUE(job.has_value());
    EXPECT_TRUE(device.last_job_was_pdf());
    ASSERT_EQ(job->substr(0, 5), "%PDF-");
    const cw::testing::PdfPages pdf = cw::testing::read_pdf(*job);
    ASSERT_EQ(pdf.error, "");
    const cw::testing::PrintedPages printed = cw::testing::print_bytes(file);
    size_t form_feeds = 0;
    for (char c : file) form_feeds += c == '\f';
    EXPECT_GE(form_feeds, 1u);
    EXPECT_EQ(static_cast<size_t>(pdf.page_count), form_feeds);
    EXPECT_EQ(pdf.pages, cw::testing::non_blank_rows(printed));
  }
  EXPECT_EQ(spooler.last_title(), "Estimate Detail 00123");
}

// A printer whose paper is A4 gets the report on A4, its columns in the
// same place across the narrower sheet.
TEST_F(SpoolerTest, ThePdfIsOnThePaperOfThePrinter) {
  ASSERT_TRUE(spooler.make_default(cw::testing::PrivateSpooler::kPdfQueue));
  for (const char* paper : {"Letter", "A4"}) {
    SCOPED_TRACE(paper);
    ASSERT_TRUE(spooler.admin(std::string("/usr/sbin/lpadmin -p ") + cw::testing::PrivateSpooler::kPdfQueue +
                              " -o PageSize=" + paper));
    const bool a4 = std::string(paper) == "A4";
    const std::string file = print_to_file_then_spooler(&print_estimate_summary);
    const auto job = spooler.take_job(cw::testing::PrivateSpooler::kPdfQueue);
    ASSERT_TRUE(job.has_value());
    const cw::testing::PdfPages pdf = cw::testing::read_pdf(*job, (a4 ? 595.276 : 612.0) / 88);
    ASSERT_EQ(pdf.error, "");
    EXPECT_EQ(pdf.page_size, a4 ? "595.276 x 841.89 pts (A4)" : "612 x 792 pts (letter)");
    EXPECT_EQ(pdf.pages, cw::testing::non_blank_rows(cw::testing::print_bytes(file)));
  }
}

// The user's choice for one queue overrides what the queue says it takes.
TEST_F(SpoolerTest, TheQueuesOwnOptionChoosesRawOrPdf) {
  struct Case {
    const char* queue;
    const char* option;  // claimwright-print=...
    bool pdf;
  } cases[] = {
      {cw::testing::PrivateSpooler::kQueue, "pdf", true},
      {cw::testing::PrivateSpooler::kPdfQueue, "raw", false},
      {cw::testing::PrivateSpooler::kPdfQueue, "pdf", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.queue) + " " + c.option);
    // The user's default destination (lpoptions -p alone would make the
    // first queue named the default for good).
    ASSERT_TRUE(spooler.admin(std::string("/usr/bin/lpoptions -d ") + c.queue));
    ASSERT_TRUE(spooler.admin(std::string("/usr/bin/lpoptions -p ") + c.queue + " -o claimwright-print=" + c.option));
    printer.jobs.clear();
    print_code_listing(ctx);
    print_code_listing(spool_ctx);
    ASSERT_EQ(printer.jobs.size(), 1u);
    const auto job = spooler.take_job(c.queue);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(device.last_job_was_pdf(), c.pdf);
    if (c.pdf) {
      const cw::testing::PdfPages pdf = cw::testing::read_pdf(*job);
      ASSERT_EQ(pdf.error, "");
      EXPECT_EQ(pdf.pages, cw::testing::non_blank_rows(cw::testing::print_bytes(printer.jobs[0])));
    } else {
      EXPECT_EQ(*job, printer.jobs[0]);
    }
  }
}

TEST_F(SpoolerTest, AStoppedQueueIsAPrinterThatIsNotReady) {
  ASSERT_TRUE(spooler.stop_queue());
  EXPECT_FALSE(device.is_ready());
  keys({'x', key::kEsc});
  print_code_listing(spool_ctx);
  EXPECT_EQ(tc.keys.seen.at(0).text(9, 33, 13), "Printer Error");
  EXPECT_EQ(tc.sound.tones.size(), 2u + 4u);  // the wait box, then 660 Hz twice before each key
  EXPECT_TRUE(spooler.no_jobs());
  EXPECT_TRUE(all_closed());

  // Started again while the box is up: the next key prints.
  tc.console.set_last_key(key::kEnter);  // the key that chose the menu entry
  tc.keys.before_key = [&](size_t k) {
    if (k == 2) { EXPECT_TRUE(spooler.start_queue()); }
  };
  keys({'x'});
  print_code_listing(spool_ctx);
  const auto job = spooler.take_job();
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(cw::testing::print_bytes(*job).page_count(), 2);  // 52 and 8 cost codes
}

TEST_F(SpoolerTest, WithoutADestinationThePrinterIsNotReady) {
  ASSERT_TRUE(spooler.remove_queue());
  EXPECT_FALSE(device.is_ready());
  ::setenv("CUPS_SERVER", (spooler.folder() + "/no-such.sock").c_str(), 1);
  EXPECT_FALSE(device.is_ready());
}

TEST_F(SpoolerTest, AJobTheSpoolerRefusesAsksRetryAndIsSentAgainWhole) {
  ASSERT_TRUE(ui::printer_ready(tc.console, spool_channel));
  spool_channel.route_output_to_printer();
  spool_channel.say(1, 0, "FIRST PAGE");
  spool_channel.eject();
  spool_channel.say(1, 0, "SECOND PAGE");
  spool_channel.eject();
  // The queue starts refusing jobs after the printer check passed; the user
  // puts it right while the prompt waits.
  ASSERT_TRUE(spooler.reject_jobs());
  tc.keys.before_key = [&](size_t k) {
    if (k == 1) { EXPECT_TRUE(spooler.accept_jobs()); }
  };
  keys({'y', 'y'});
  spool_channel.route_output_to_screen();
  ASSERT_GE(tc.keys.seen.size(), 1u);
  EXPECT_EQ(tc.keys.seen[0].text(0, 0, 17), "printer not ready");
  EXPECT_EQ(tc.keys.seen[0].text(0, 65, 12), "Retry? (Y/N)");
  EXPECT_EQ(spooler.take_job(), "\r\nFIRST PAGE\f\r\r\nSECOND PAGE\f\r");
}

TEST_F(SpoolerTest, NoAtTheRetryPromptEndsTheProgramAndNothingIsPrinted) {
  ASSERT_TRUE(spooler.reject_jobs());
  spool_channel.route_output_to_printer();
  spool_channel.say(1, 0, "NEVER");
  keys({'n'});
  EXPECT_THROW(spool_channel.route_output_to_screen(), ProgramEnd);
  spool_channel.abandon();
  ASSERT_TRUE(spooler.accept_jobs());
  EXPECT_TRUE(spooler.no_jobs());
}

}  // namespace
}  // namespace cw::reports::testing
