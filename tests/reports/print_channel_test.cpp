// The print channel's byte rules, its routing, and what happens when its
// device fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "reports/print_channel.h"
#include "tests/support/printed_pages.h"
#include "tests/support/recording_print_device.h"
#include "tests/support/test_console.h"

namespace cw::reports {
namespace {

// Drives the print channel directly, without a report, and compares the exact bytes its device
// receives. The print() helper routes output to the printer, places each text by row and column,
// and routes back to the screen, which is the step that delivers the job. The channel keeps its
// row and column between calls, so a test's bytes depend on where the previous output ended. Later
// tests make the device refuse, or redirect to a second device standing for a file.
struct Placing {
  int row, col;
  std::string text;
};

struct ChannelTest : ::testing::Test {
  cw::testing::TestConsole tc;
  cw::testing::RecordingPrintDevice printer;
  PrintChannel channel{tc.console, printer};

  // Returns the latest job, or a marker text when none was delivered, so that a failed comparison
  // stays readable.
  std::string print(const std::vector<Placing>& placings, bool eject_at_end = false) {
    channel.route_output_to_printer();
    for (const Placing& p : placings) channel.say(p.row, p.col, p.text);
    if (eject_at_end) channel.eject();
    channel.route_output_to_screen();
    return printer.jobs.empty() ? std::string("<no job>") : printer.jobs.back();
  }
};

TEST_F(ChannelTest, PlacingsBecomeBytes) {
  struct Case {
    const char* what;
    std::vector<Placing> placings;
    std::string bytes;
  };
  // The expected bytes follow from the position after each text. ABCDEFGH ends at column 8, so
  // column 5 needs a CR and five spaces. In the last case seven characters, control characters
  // included, take seven columns, so one more space reaches column 8.
  const Case cases[] = {
      {"rows down by CR LF, columns by spaces", {{1, 2, "AB"}}, "\r\n  AB"},
      {"text goes on where the last ended", {{0, 0, "AB"}, {0, 2, "CD"}}, "ABCD"},
      {"trailing spaces are written", {{0, 1, "A  "}, {0, 6, "B"}}, " A    B"},
      {"a column to the left: one CR, then spaces", {{1, 0, "ABCDEFGH"}, {1, 5, "X"}}, "\r\nABCDEFGH\r     X"},
      {"a column to the left on the next row needs no CR", {{1, 8, "A"}, {2, 0, "B"}}, "\r\n        A\r\nB"},
      {"a row above ejects first", {{3, 0, "A"}, {1, 1, "B"}}, "\r\n\r\n\r\nA\f\r\r\n B"},
      {"control characters go out as blanks", {{0, 0, std::string("A\r\nB\fC\x1b", 7)}, {0, 8, "D"}},
       "A  B C  D"},
  };
  for (const Case& c : cases) {
    printer.jobs.clear();
    // Puts the position back at row 0. Otherwise a case starting above the row where the last one
    // ended would begin with an eject.
    channel.abandon();
    EXPECT_EQ(print(c.placings), c.bytes) << c.what;
  }
}

TEST_F(ChannelTest, EjectIsFormFeedCarriageReturnAndStartsThePageAgain) {
  const std::string bytes = print({{2, 3, "A"}}, true);
  EXPECT_EQ(bytes, "\r\n\r\n   A\f\r");
  EXPECT_EQ(channel.row(), 0);
  EXPECT_EQ(channel.col(), 0);
  // The next report starts at the top of its page with CR LF.
  EXPECT_EQ(print({{1, 0, "B"}}, true), "\r\nB\f\r");
  const cw::testing::PrintedPages pages = cw::testing::print_bytes(bytes);
  EXPECT_TRUE(pages.faults.empty());
  EXPECT_EQ(pages.at(1, 2, 3, 1), "A");
}

TEST_F(ChannelTest, TheJobIsDeliveredWhenOutputGoesBackToTheScreen) {
  channel.route_output_to_printer();
  channel.say(1, 0, "A");
  // Until output is routed back, the job is open at the device but not delivered.
  EXPECT_TRUE(printer.jobs.empty());
  EXPECT_TRUE(printer.open);
  channel.route_output_to_screen();
  ASSERT_EQ(printer.jobs.size(), 1u);
  EXPECT_FALSE(printer.open);
}

TEST_F(ChannelTest, WithOutputOnTheScreenTextsGoToTheScreen) {
  channel.say(5, 10, "on screen");
  channel.eject();
  EXPECT_EQ(tc.console.screen().text(5, 10, 9), "on screen");
  EXPECT_EQ(printer.begun, 0);
  EXPECT_EQ(channel.row(), 0);
}

TEST_F(ChannelTest, AbandonDeliversNothing) {
  channel.route_output_to_printer();
  channel.say(1, 0, "half a report");
  // Has to come before routing back to the screen, since that step would deliver the half report.
  channel.abandon();
  channel.route_output_to_screen();
  EXPECT_TRUE(printer.jobs.empty());
  EXPECT_EQ(printer.discarded, 1);
  EXPECT_EQ(channel.row(), 0);
}

TEST_F(ChannelTest, RefusedJobAsksRetryAndSendsTheWholeReportAgain) {
  // Two refusals need two yes answers, one in each letter case, and the third attempt succeeds.
  printer.failing_finishes = 2;
  tc.keys.add({'x', 'y', 'Y'});  // 'x' is ignored by the prompt
  const std::string bytes = print({{1, 0, "REPORT"}, {2, 0, "END"}}, true);
  EXPECT_EQ(printer.finish_attempts, 3);
  ASSERT_EQ(printer.jobs.size(), 1u);
  EXPECT_EQ(bytes, "\r\nREPORT\r\nEND\f\r");
  std::string row0 = "printer not ready";
  // Pads the message so that the question starts at column 65; with its 15 characters the row is
  // 80 wide.
  row0.resize(65, ' ');
  row0 += "Retry? (Y/N)   ";
  EXPECT_EQ(tc.keys.seen.at(0).row_text(0), row0);
}

TEST_F(ChannelTest, NoAtThePrinterPromptEndsTheProgram) {
  printer.failing_finishes = 1;
  tc.keys.add({'n'});
  channel.route_output_to_printer();
  channel.say(1, 0, "A");
  EXPECT_THROW(channel.route_output_to_screen(), cw::ProgramEnd);
  EXPECT_TRUE(printer.jobs.empty());
}

TEST_F(ChannelTest, RedirectedOutputGoesToTheFileOnly) {
  cw::testing::RecordingPrintDevice file;
  channel.route_output_to_printer();
  // Redirecting comes after routing to the printer, and the two are undone in reverse order. The
  // printer never begins a job, although output was routed to it first.
  channel.redirect_to(file, "ABC.PRN", nullptr);
  channel.say(1, 0, "A");
  channel.eject();
  channel.end_redirection();
  channel.route_output_to_screen();
  ASSERT_EQ(file.jobs.size(), 1u);
  EXPECT_EQ(file.jobs[0], "\r\nA\f\r");
  EXPECT_EQ(printer.begun, 0);
  EXPECT_FALSE(channel.redirected());
}

TEST_F(ChannelTest, FailedFileWriteWithoutAPromptEndsWithTheReport) {
  cw::testing::RecordingPrintDevice file;
  file.write_failures = {true};
  channel.route_output_to_printer();
  channel.redirect_to(file, "ABC.PRN", nullptr);
  channel.say(1, 0, "A");
  // The failed write surfaces here, when the redirection ends, and not in say().
  EXPECT_THROW(channel.end_redirection(), cw::FatalError);
  channel.abandon();
  EXPECT_TRUE(file.jobs.empty());
}

}  // namespace
}  // namespace cw::reports
