// The identification and cost code listings, read back from the printer.
#include <gtest/gtest.h>

#include <string>

#include "reports/listings.h"
#include "tests/reports/report_fixture.h"

namespace cw::reports::testing {
namespace {

namespace key = ui::key;

// Prints the estimate identification and cost code listings to a recording printer and checks
// where rows, headings and page breaks fall. Each test first adds its records through the fixture,
// then calls the print function, and printed() splits the single job into pages. Pages count from
// 1, rows and columns from 0. The numbers made here are padded to two digits, so text order and
// numeric order agree up to 99.
std::string number(int i) { return (i < 10 ? "E0" : "E") + std::to_string(i); }

struct IdentListing : ReportTest, ::testing::WithParamInterface<int> {};

// Eight blocks a page; the break test runs after each block, so a full page
// is followed by a page that holds only the header.
TEST_P(IdentListing, EightBlocksAPage) {
  const int estimates = GetParam();
  for (int i = 1; i <= estimates; ++i)
    add_register(number(i), [&](data::Table& t) { ASSERT_OK(t.replace("DESCRIPT", "JOB " + std::to_string(i))); });
  print_ident_listing(ctx);
  const cw::testing::PrintedPages pages = printed();
  // Integer division counts the filled pages: 8 estimates give 1 and so two pages in the job,
  // while 17 give 2 and so three.
  const int full_pages = estimates / 8;
  ASSERT_EQ(pages.page_count(), full_pages + 1);
  for (int i = 1; i <= estimates; ++i) {
    // A block takes 7 rows and the first starts on row 5. Estimate 8 starts on row 54 of page 1
    // and its rule is on row 60; estimate 9 is back on row 5 of page 2.
    const int page = (i - 1) / 8 + 1, top = 5 + 7 * ((i - 1) % 8);
    EXPECT_EQ(pages.at(page, top, 5, 27), "  ESTIMATE NUMBER: " + fit_text(number(i), 8)) << i;
    EXPECT_EQ(pages.at(page, top + 1, 24, 6), fit_text("JOB " + std::to_string(i), 6)) << i;
    EXPECT_EQ(pages.row(page, top + 6), std::string(80, '-')) << i;
  }
  for (int page = 1; page <= full_pages; ++page) {
    EXPECT_EQ(pages.row(page, 61), "");
    EXPECT_EQ(pages.row(page, 62), "Continued next page..");
    EXPECT_EQ(pages.rows(page), 63);
  }
  const int last = full_pages + 1;
  EXPECT_EQ(pages.at(last, 3, 28, 23), "ESTIMATE IDENTIFICATION");
  EXPECT_EQ(pages.at(last, 2, 62, 6), "Page " + std::to_string(last));
  // With 8 estimates the remainder is 0 and the last page has just the 5 header rows; with 9 it
  // has 12.
  EXPECT_EQ(pages.rows(last), 5 + 7 * (estimates % 8));
  EXPECT_TRUE(all_closed());
}

// One block, exactly a full page, one block more than a page, and two full pages plus one.
INSTANTIATE_TEST_SUITE_P(Estimates, IdentListing, ::testing::Values(1, 8, 9, 17));

TEST_F(ReportTest, IdentBlockLayout) {
  add_register("7", [](data::Table& t) {
    ASSERT_OK(t.replace("INSDATE", Date{2026, 3, 4}));
    ASSERT_OK(t.replace("POLICY", "ABCDEFGHIJKLMN"));
    ASSERT_OK(t.replace("INSDPHONE", "(555)123-4567"));
    ASSERT_OK(t.replace("INSCOMP", "MUTUAL"));
  });
  print_ident_listing(ctx);
  const cw::testing::PrintedPages pages = printed();
  // The number keeps its blanks.
  EXPECT_EQ(pages.at(1, 5, 0, 75),
            "       ESTIMATE NUMBER: 7       " + std::string(18, ' ') + "Inspection Date: 03/04/26");
  EXPECT_EQ(pages.row(1, 8).substr(50), "       Policy #: ABCDEFGHIJKLMN");  // to column 80
  EXPECT_EQ(pages.row(1, 9), "                 Phone: (555)123-4567");
  EXPECT_EQ(pages.row(1, 10), "     Insurance Company: MUTUAL");
  EXPECT_FALSE(fs.exists("/data/ABC.PRN"));
  // No key was read: with a ready printer the listing asks nothing.
  EXPECT_EQ(tc.keys.seen.size(), 0u);
}

TEST_F(ReportTest, IdentListingOfAnEmptyRegister) {
  // The key that dismisses the error box has to be queued before the call, which reads it while
  // running.
  keys({' '});
  print_ident_listing(ctx);
  EXPECT_EQ(tc.keys.seen.at(0).text(20, 31, 17), "No records found!");
  EXPECT_EQ(tc.keys.seen.at(0).text(0, 24, 32), " Report estimate identification ");
  // The empty register is noticed before the printer is asked and before the wait box appears.
  EXPECT_EQ(printer.readiness_checks, 0);
  EXPECT_FALSE(waitbox.shown_once);
  EXPECT_TRUE(printer.jobs.empty());
  EXPECT_TRUE(all_closed());
}

struct CodeListing : ReportTest {
  void codes(int n) {
    for (int i = 1; i <= n; ++i) {
      // Pads to three digits, C009 then C010, which holds for n up to 99.
      const std::string code = (i < 10 ? "C00" : "C0") + std::to_string(i);
      add_cost_code(code, "PL", "PIPE " + std::to_string(i), "LF", 12.5);
    }
  }
};

TEST_F(CodeListing, RowLayout) {
  codes(1);
  print_code_listing(ctx);
  const cw::testing::PrintedPages pages = printed();
  EXPECT_EQ(pages.at(1, 3, 31, 18), "STANDARD COSTCODES");
  EXPECT_EQ(pages.row(1, 5), "  Costcode  Trade               Description                  Unit  Unit cost ($)");
  EXPECT_EQ(pages.row(1, 6), std::string(80, '-'));
  EXPECT_EQ(pages.row(1, 7), "");
  EXPECT_EQ(pages.at(1, 8, 0, 21), "     C001    PL    PI");
  EXPECT_EQ(pages.at(1, 8, 59, 20), "   LF          12.50");
  EXPECT_EQ(pages.rows(1), 9);
}

TEST_F(CodeListing, FiftyTwoCodesFillThePageAndTheBreakFollows) {
  codes(53);
  print_code_listing(ctx);
  const cw::testing::PrintedPages pages = printed();
  ASSERT_EQ(pages.page_count(), 2);
  EXPECT_EQ(pages.at(1, 8, 5, 4), "C001");
  // The first code is on row 8, so the 52nd is on row 59.
  EXPECT_EQ(pages.at(1, 59, 5, 4), "C052");
  EXPECT_EQ(pages.row(1, 60), "");
  EXPECT_EQ(pages.row(1, 61), "Continued next page..");
  EXPECT_EQ(pages.at(2, 5, 2, 8), "Costcode");
  EXPECT_EQ(pages.at(2, 8, 5, 4), "C053");
  EXPECT_EQ(pages.rows(2), 9);
}

TEST_F(CodeListing, ExactlyFiftyTwoLeaveASecondPageOfHeadings) {
  codes(52);
  print_code_listing(ctx);
  const cw::testing::PrintedPages pages = printed();
  ASSERT_EQ(pages.page_count(), 2);
  // The break comes after the 52nd row even though no code follows, so page 2 ends with the rule
  // on row 6.
  EXPECT_EQ(pages.rows(2), 7);
  EXPECT_EQ(pages.row(2, 6), std::string(80, '-'));
}

// Unlike the empty register, an empty cost code table is no error and still produces a job.
TEST_F(CodeListing, EmptyTablePrintsOnePageOfHeadings) {
  print_code_listing(ctx);
  const cw::testing::PrintedPages pages = printed();
  ASSERT_EQ(pages.page_count(), 1);
  EXPECT_EQ(pages.rows(1), 7);
}

TEST_F(CodeListing, PrinterNotReadyAndEsc) {
  codes(3);
  // The printer stays unready however often it is asked, so Esc is the way out of the box.
  printer.ready_otherwise = false;
  keys({key::kEsc});
  print_code_listing(ctx);
  EXPECT_TRUE(printer.jobs.empty());
  EXPECT_EQ(printer.begun, 0);
  EXPECT_EQ(tc.keys.seen.at(0).text(0, 26, 27), " Report standard costcodes ");
  EXPECT_EQ(tc.keys.seen.at(0).text(9, 33, 13), "Printer Error");
  EXPECT_TRUE(all_closed());
  EXPECT_FALSE(channel.to_printer());
}

}  // namespace
}  // namespace cw::reports::testing
