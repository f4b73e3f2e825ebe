// The estimate summary, read back from the bytes the printer received.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/number_format.h"
#include "reports/estimate_reports.h"
#include "tests/reports/report_fixture.h"
#include "tests/support/report_examples.h"
#include "tests/support/file_bytes.h"

namespace cw::reports::testing {
namespace {

namespace key = ui::key;

// Runs the estimate summary with scripted keys and checks the result as parsed pages, as raw bytes
// against a golden file, or as a text file in the data location. Keys must be queued before run(),
// because the report reads them while it runs: first the print choice, then a file name if a text
// file was chosen, then answers to error boxes. The screen is recorded at each key, so seen.at(k)
// shows what was displayed when key k, counted from 0, was taken. The same golden file serves the
// printer and the text file, which therefore have to receive identical bytes.
std::string golden(const char* name) {
  return cw::testing::file_bytes(std::string(CW_SOURCE_DIR) + "/tests/reports/golden/" + name);
}

struct SummaryTest : ReportTest {
  // The worked example (tests/support/report_examples.h).
  void worked_example() { ASSERT_OK(cw::testing::add_worked_example(areas)); }

  // n phases of one line each (1.00 each, no depreciation).
  void phases(int n) {
    // The register record sets no overhead or deductible, so the net total of n phases is n.00.
    add_register("00123");
    std::vector<Line> lines;
    for (int i = 1; i <= n; ++i) {
      // Two digits keep the phases in numeric order when they are sorted as text, for n up to 99.
      const std::string code = (i < 10 ? "0" : "") + std::to_string(i);
      lines.push_back({code, "ROOM " + code, "C001", "X", 1, "EA", 1.00, 0});
    }
    add_estimate("00123", lines);
  }

  // Takes the queued keys, so a test that runs twice queues a fresh set for each run.
  void run() { print_estimate_summary(ctx, estimate); }
};

TEST_F(SummaryTest, WorkedExampleOnThePrinter) {
  worked_example();
  keys({'1'});
  run();
  const cw::testing::PrintedPages pages = printed();
  ASSERT_EQ(pages.page_count(), 1);
  // Page header.
  EXPECT_EQ(pages.row(1, 0), "");
  EXPECT_EQ(pages.at(1, 1, 0, 34), "  " + fit_text("ACME ADJUSTERS", 32));
  EXPECT_EQ(pages.at(1, 1, 69, 11), "CLAIMWRIGHT");
  EXPECT_EQ(pages.row(1, 2).substr(62), "Page 1    12/22/26");
  EXPECT_EQ(pages.at(1, 3, 32, 16), "ESTIMATE SUMMARY");
  EXPECT_EQ(pages.row(1, 4), std::string(80, '-'));
  // Identification.
  EXPECT_EQ(pages.row(1, 5), std::string(28, ' ') + "ESTIMATE NUMBER: 00123");
  EXPECT_EQ(pages.at(1, 6, 5, 27), "  Inspection Date: 12/01/26");
  // A date that is not set prints its slashes with blanks between them.
  EXPECT_EQ(pages.at(1, 6, 39, 19), "Loss Date:   /  /  ");
  EXPECT_EQ(pages.at(1, 6, 65, 15), "Loss Code:     ");
  EXPECT_EQ(pages.at(1, 8, 25, 35), "Claim Rep: ABCDEFGHIJKLMNOPQRSTUVWX");
  EXPECT_EQ(pages.at(1, 13, 5, 33), "         Policy #: P-77          ");
  EXPECT_EQ(pages.at(1, 13, 49, 24), "    Phone: (555)123-4567");
  EXPECT_EQ(pages.row(1, 19), std::string(80, '-'));
  // Column headings, the phase row and the totals block.
  EXPECT_EQ(pages.row(1, 20), "         Phase                    Replacement Cost    Depreciation     ACV/Loss");
  EXPECT_EQ(pages.row(1, 22), "");
  EXPECT_EQ(pages.at(1, 23, 2, 7), "KITCHEN");
  EXPECT_EQ(pages.at(1, 23, 36, 10), "    133.50");
  EXPECT_EQ(pages.at(1, 23, 53, 10), "      3.35");
  EXPECT_EQ(pages.at(1, 23, 70, 10), "    130.15");
  // The ACV is the replacement cost less the depreciation: 133.50 - 3.35 = 130.15.
  EXPECT_EQ(pages.row(1, 26).substr(20), "   Subtotal ...     133.50             3.35           130.15");
  EXPECT_EQ(pages.at(1, 28, 70, 10), "     10.41");
  EXPECT_EQ(pages.at(1, 29, 70, 10), "      6.51");
  EXPECT_EQ(pages.at(1, 32, 20, 36), "   Subtotal ........................");
  // The two amounts above are added to the ACV: 130.15 + 10.41 + 6.51 = 147.07. Taking off the
  // deductible of 100.00 leaves the net 47.07 on row 36.
  EXPECT_EQ(pages.at(1, 32, 56, 24), std::string(14, ' ') + "    147.07");
  EXPECT_EQ(pages.at(1, 33, 70, 10), "    100.00");
  EXPECT_EQ(pages.at(1, 36, 20, 36), "   Net Estimate Total ..............");
  EXPECT_EQ(pages.at(1, 36, 56, 24), std::string(14, ' ') + "     47.07");
  EXPECT_EQ(pages.row(1, 37), std::string(70, ' ') + "==========");
  EXPECT_EQ(pages.rows(1), 38);
  EXPECT_TRUE(pages.overprints.empty());

  const std::string& bytes = printer.jobs[0];
  EXPECT_EQ(bytes.substr(0, 18), "\r\n  ACME ADJUSTERS");
  EXPECT_EQ(bytes.substr(bytes.size() - 12), "==========\f\r");
  // The whole stream is compared, which also catches changes that the parsed rows hide, such as a
  // different way of moving to a column.
  EXPECT_EQ(bytes, golden("summary_00123.prn"));
  EXPECT_TRUE(all_closed());
  // The page counter has already moved past the one page printed.
  EXPECT_EQ(channel.page, 2);
  EXPECT_FALSE(channel.to_printer());
}

TEST_F(SummaryTest, ToATextFileInTheDataLocation) {
  worked_example();
  keys({'2'});
  type("abc");
  keys({key::kEnter});
  run();
  EXPECT_EQ(fs.contents("/data/ABC.PRN"), golden("summary_00123.prn"));
  EXPECT_EQ(printer.readiness_checks, 0);  // a text file never asks the printer
  EXPECT_EQ(printer.begun, 0);
  EXPECT_TRUE(all_closed());

  // The file name dialog as the user saw it before typing.
  const ui::Screen& asked = tc.keys.seen.at(1);
  EXPECT_EQ(asked.text(19, 31, 10), "Filename: ");
  EXPECT_NE(asked.row_text(24).find("Enter max 8-digit text filename. System shall add (.prn) extension"),
            std::string::npos);
  // Key 0 was the choice, so this is the options box before anything was entered.
  const ui::Screen& options = tc.keys.seen.at(0);
  EXPECT_EQ(options.text(11, 11, 13), "Enter Choice:");
  EXPECT_EQ(options.text(11, 30, 20), "1  Print on printer ");
  EXPECT_EQ(options.text(12, 30, 21), "2  Print to text file");
  EXPECT_NE(options.row_text(8).find("Print options"), std::string::npos);
}

// Only "1", "2" or a blank leave the choice field: another key stays in it,
// with the cursor, until the user types a choice.
TEST_F(SummaryTest, AnyOtherChoiceStaysInTheField) {
  worked_example();
  // The first two keys are refused and '2' is accepted, so the file name typed next goes to its
  // own dialog.
  keys({'3', 'x', '2'});
  type("abc");
  keys({key::kEnter});
  run();
  // Screen 1 was recorded after '3' had been handled and screen 2 after 'x'; both must still show
  // the choice field.
  for (size_t k : {1u, 2u}) {
    const ui::Screen& still = tc.keys.seen.at(k);
    EXPECT_EQ(still.text(11, 11, 13), "Enter Choice:") << k;
    EXPECT_TRUE(still.cursor_visible_setting()) << k;
    EXPECT_EQ(still.cursor_row(), 11) << k;
    EXPECT_EQ(still.text(19, 31, 10), "          ") << k;  // no file name asked yet
  }
  EXPECT_TRUE(printer.jobs.empty());
  EXPECT_EQ(fs.contents("/data/ABC.PRN"), golden("summary_00123.prn"));
}

TEST_F(SummaryTest, TextFileNames) {
  worked_example();
  // The folder has to exist before b:x is typed, or the report would stop at the open-error
  // prompt.
  fs.make_directory("/data/B");
  fs.set_contents("/data/old.prn", "an older report");
  struct Case {
    const char* typed;
    const char* path;
  };
  const Case cases[] = {
      {"report.t", "/data/REPORT.T"},  // its own extension is kept
      {"b:x", "/data/B/X.PRN"},       // drive B: is the B folder
      {"OLD", "/data/old.prn"},        // an existing file is replaced, whatever its case
  };
  for (const Case& c : cases) {
    keys({'2'});
    type(c.typed);
    // A name of 8 characters, such as report.t, fills the field and leaves it without Enter. An
    // extra Enter would stay queued for the next run, where it would choose the printer.
    if (std::string(c.typed).size() < 8) keys({key::kEnter});
    run();
    EXPECT_EQ(fs.contents(c.path), golden("summary_00123.prn")) << c.typed;
  }
}

TEST_F(SummaryTest, AFileThatCannotBeCreatedAsksRetry) {
  worked_example();
  keys({'2'});
  type("b:x");
  // Counted from 0, these are keys 4 and 5: the name takes keys 1 to 3, and 'y' answers the retry
  // prompt.
  keys({key::kEnter, 'y'});
  // No folder B yet: drive B is not ready until the user mends it.
  tc.keys.before_key = [&](size_t k) {
    // Makes the folder just before the 'y' is taken, so the retry finds it.
    if (k == 5) fs.make_directory("/data/B");
  };
  run();
  // A single question means that the first retry succeeded.
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0], "open error B:X.PRN (21)");
  EXPECT_EQ(tc.keys.seen.at(5).text(0, 65, 12), "Retry? (Y/N)");
  EXPECT_EQ(fs.contents("/data/B/X.PRN"), golden("summary_00123.prn"));
}

TEST_F(SummaryTest, FileNameFieldRefusesANameThatCannotBeAFile) {
  worked_example();
  keys({'2', key::kEnter});  // blank
  // Both the blank name and the one with an asterisk leave the user in the field; Esc then ends
  // the dialog.
  type("A*B");
  keys({key::kEnter, key::kEsc});
  run();
  // The count is '2', Enter, three letters of the name, Enter and Esc.
  EXPECT_EQ(tc.keys.seen.size(), 7u);  // every key was taken by the field
  EXPECT_TRUE(printer.jobs.empty());
  std::vector<std::string> names;
  ASSERT_OK(fs.list("/data", &names));
  // Neither refused name may have left a text file behind.
  for (const std::string& n : names) EXPECT_EQ(n.find(".PRN"), std::string::npos) << n;
}

TEST_F(SummaryTest, EscAtTheOptionsOrTheFileNamePrintsNothingAndTheNextRunUsesThePrinter) {
  worked_example();
  // The second sequence has already chosen a text file and typed a letter when Esc comes, so it
  // also shows that a half-made choice is dropped.
  for (const std::vector<int>& ks : {std::vector<int>{key::kEsc}, std::vector<int>{'2', 'a', key::kEsc}}) {
    tc.keys.add(ks);
    run();
    EXPECT_TRUE(printer.jobs.empty());
    EXPECT_TRUE(all_closed());
    EXPECT_EQ(waitbox.shown_once, false);
  }
  // The earlier '2' is not remembered: Enter on the untouched field prints on the printer, and no
  // A.PRN appears.
  keys({key::kEnter});  // Enter alone: the printer
  run();
  EXPECT_EQ(printer.jobs.size(), 1u);
  EXPECT_EQ(fs.contents("/data/A.PRN"), "");
}

TEST_F(SummaryTest, NoLinesShowsNoRecordsFoundBeforeAnythingIsMade) {
  add_register("00123");
  add_estimate("00123", {});
  keys({'2'});
  type("abc");
  // The final blank dismisses the error box, which comes after the dialogs have been answered.
  keys({key::kEnter, ' '});
  run();
  const ui::Screen& error = tc.keys.seen.back();
  EXPECT_EQ(error.text(20, 31, 17), "No records found!");
  EXPECT_FALSE(waitbox.shown_once);
  // The lines are looked for before the file is created, so a report with nothing to print leaves
  // no empty file.
  EXPECT_FALSE(fs.exists("/data/ABC.PRN"));
  EXPECT_EQ(printer.readiness_checks, 0);
  EXPECT_TRUE(all_closed());
}

TEST_F(SummaryTest, PrinterNotReady) {
  worked_example();
  // Esc in the "Printer Error" box gives up; a key once the printer is
  // ready prints.
  printer.ready_otherwise = false;
  // 'x' asks the printer again, which is still not ready, and Esc then gives up.
  keys({'1', 'x', key::kEsc});
  run();
  EXPECT_TRUE(printer.jobs.empty());
  // Screen 0 was the options box, so the error box is what 'x' was typed into.
  EXPECT_EQ(tc.keys.seen.at(1).text(9, 33, 13), "Printer Error");
  EXPECT_TRUE(all_closed());

  printer.readiness = {false, false};
  // Needed because the run above left the printer unready for good.
  printer.ready_otherwise = true;
  keys({'1', 'x'});
  run();
  EXPECT_EQ(printer.jobs.size(), 1u);
  EXPECT_EQ(tc.sound.tones.back(), (ui::Tone{800, 1}));  // the wait box taken away
}

// One page-break example: how many one-line phases are printed, how many pages they must take, and
// where the last phase row lands.
struct PageBreakCase {
  int phases;
  int pages;
  // 7 means that the last page has no phase row: its first would be row 8, so the totals are
  // placed as if one had ended just above.
  int last_phase_row;  // on the last page: the totals block starts below it
};

struct SummaryPageBreaks : SummaryTest, ::testing::WithParamInterface<PageBreakCase> {};

// Page 1 holds phase rows 23-50 and each continuation page rows 8-50; a
// phase row on row 50 breaks the page, so the totals can stand alone.
TEST_P(SummaryPageBreaks, PhaseRowsAndTotals) {
  const PageBreakCase c = GetParam();
  phases(c.phases);
  keys({'1'});
  run();
  const cw::testing::PrintedPages pages = printed();
  ASSERT_EQ(pages.page_count(), c.pages);
  const int last = c.pages, p = c.last_phase_row;
  // The totals block keeps fixed distances from the last phase row. With that row at 23, the net
  // total is on row 36 and the page has 38 rows, as in the worked example.
  EXPECT_EQ(pages.at(last, p + 1, 36, 10), "----------");
  // Every phase costs 1.00 and nothing is added or deducted, so 28 phases give 28.00. A phase lost
  // or repeated at a page break would change the sum.
  EXPECT_EQ(pages.at(last, p + 13, 70, 10), str_number(c.phases, 10, 2));
  EXPECT_EQ(pages.rows(last), p + 15);
  EXPECT_EQ(pages.at(1, 23, 2, 7), "ROOM 01");
  // Each pass checks the foot of one page and the head of the next; a one-page case skips the
  // loop.
  for (int page = 2; page <= c.pages; ++page) {
    EXPECT_EQ(pages.at(page - 1, 50, 70, 10), "      1.00") << page;
    EXPECT_EQ(pages.row(page - 1, 51), "") << page;
    EXPECT_EQ(pages.row(page - 1, 52), "Continued next page..") << page;
    EXPECT_EQ(pages.rows(page - 1), 53) << page;
    EXPECT_EQ(pages.at(page, 3, 32, 16), "ESTIMATE SUMMARY");
    EXPECT_EQ(pages.at(page, 2, 62, 6), "Page " + std::to_string(page));
    EXPECT_EQ(pages.at(page, 5, 9, 5), "Phase");
    EXPECT_EQ(pages.row(page, 6), std::string(80, '-'));
    EXPECT_EQ(pages.row(page, 7), "Continued from previous page..");
  }
}

// Page 1 has room for 28 phases and a continuation page for 43. So 27 end on row 49, and 28 fill
// the page and push the totals to page 2. Likewise 70 is 28 + 42 and ends on row 49 of page 2,
// while 71 fills that page and needs a third.
INSTANTIATE_TEST_SUITE_P(Phases, SummaryPageBreaks,
                         ::testing::Values(PageBreakCase{1, 1, 23}, PageBreakCase{27, 1, 49},
                                           PageBreakCase{28, 2, 7}, PageBreakCase{70, 2, 49},
                                           PageBreakCase{71, 3, 7}));

TEST_F(SummaryTest, MissingRegisterRecordPrintsABlankIdentificationAndNoAdditions) {
  // No register record is added here, just the estimate's own files.
  add_estimate("00123", {{"01", "KITCHEN", "C001", "X", 2, "EA", 10.00, 0}});
  keys({'1'});
  run();
  const cw::testing::PrintedPages pages = printed();
  // The printed number comes from the register record, so it is blank although the estimate being
  // printed has one.
  EXPECT_EQ(pages.row(1, 5), std::string(28, ' ') + "ESTIMATE NUMBER:");
  EXPECT_EQ(pages.row(1, 6).substr(0, 32), "       Inspection Date:   /  /  ");
  EXPECT_EQ(pages.at(1, 28, 70, 10), "      0.00");
  EXPECT_EQ(pages.at(1, 29, 70, 10), "      0.00");
  EXPECT_EQ(pages.at(1, 33, 70, 10), "      0.00");
  // With zero additions and no deductible, the net is simply 2 x 10.00.
  EXPECT_EQ(pages.at(1, 36, 70, 10), "     20.00");
}

TEST_F(SummaryTest, AmountsTooWideForTheirColumnsPrintAsAsterisks) {
  add_register("00123");
  // 10000 x 1000.00 is 10000000.00, which needs 11 characters in a column of 10.
  add_estimate("00123", {{"01", "HALL", "C001", "X", 10000, "EA", 1000.00, 0},
                         {"02", "ROOF", "C001", "X", 1, "EA", 50.00, 0}});
  keys({'1'});
  run();
  const cw::testing::PrintedPages pages = printed();
  EXPECT_EQ(pages.at(1, 23, 36, 10), "**********");  // 10 000 000.00
  // The next phase is unaffected; the subtotal below is too wide again because it includes the
  // first amount.
  EXPECT_EQ(pages.at(1, 24, 36, 10), "     50.00");
  EXPECT_EQ(pages.at(1, 27, 36, 10), "**********");
}

// The ACV total is a sum of whole cents: added up as doubles, these 35
// unit costs drift far enough below 19 393 386.70 to turn 5 % of it
// (969 669.335) down to 969 669.33.
TEST_F(SummaryTest, OverheadOnTheExactAcvTotal) {
  // Unit costs in whole cents; dividing by 100.0 below turns them into the doubles that the table
  // is given.
  const long long cents[] = {33922106, 29414403, 36931282, 50325712, 73001799, 94740978, 94434610, 7164632, 50169332,
                             97531252, 8378485,  95747168, 17341954, 4572297,  85548899, 56200502, 81492794, 68060536,
                             28300291, 15836750, 77389644, 68824778, 79771627, 29965059, 95409278, 60618278, 75134316,
                             69181534, 11293469, 72430612, 89211123, 68152649, 46415379, 35138572, 31286570};
  add_register("00123", [](data::Table& t) { ASSERT_OK(t.replace("OVERHEAD", 5.0)); });
  std::vector<Line> lines;
  // The codes run from C100 to C134, so each line has its own and they sort in the order of the
  // array.
  for (const long long c : cents)
    lines.push_back({"01", "HALL", "C" + std::to_string(100 + lines.size()), "X", 1, "EA", c / 100.0, 0});
  add_estimate("00123", lines);
  keys({'1'});
  run();
  const cw::testing::PrintedPages pages = printed();
  EXPECT_EQ(pages.at(1, 23, 70, 10), "**********");  // 19 393 386.70 is too wide
  // Half a cent rounds up: 5 % of 19393386.70 is 969669.335, which must print as 969669.34.
  EXPECT_EQ(pages.at(1, 28, 70, 10), " 969669.34");
}

TEST_F(SummaryTest, DeductibleLargerThanTheSubtotal) {
  struct Case {
    double deduct;
    const char* net;
  };
  // A deductible of 100.00 on 60.00 leaves -40.00, so the net is not held at zero. The second
  // leaves -9999939.99, whose sign makes it 11 characters, one too many for the column.
  for (const Case c : {Case{100.00, "    -40.00"}, Case{9999999.99, "**********"}}) {
    add_register("00124", [&](data::Table& t) { ASSERT_OK(t.replace("DEDUCT", c.deduct)); });
    add_estimate("00124", {{"01", "HALL", "C001", "X", 1, "EA", 60.00, 0}});
    // Replaces the fixture's 00123, so the report looks up the record and files made here.
    estimate.number = "00124";
    keys({'1'});
    run();
    ASSERT_FALSE(printer.jobs.empty());
    // Reads the latest job instead of using printed(), which expects exactly one and would fail on
    // the second case.
    EXPECT_EQ(cw::testing::print_bytes(printer.jobs.back()).at(1, 36, 70, 10), c.net);
    // The next case gets a register of its own.
    ASSERT_OK(areas.select(6));
    ASSERT_OK(areas.use("ES_IDENT", "Es_estx"));
    // A record left in place would share the number 00124 with the one the next case adds, and the
    // report could take the old deductible.
    ASSERT_OK(areas.current()->delete_record());
    ASSERT_OK(areas.current()->pack());
    ASSERT_OK(areas.close_all());
  }
}

}  // namespace
}  // namespace cw::reports::testing
