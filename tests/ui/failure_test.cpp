/*
 * Checks how failures appear on row 0: the report of a fatal error, and the retry question that
 * either returns or ends the program. The fixture fills the screen with a pattern and keeps a
 * copy, so a test can prove that other rows stay untouched and that row 0 comes back after a yes.
 * What the prompt looked like is read from the screens recorded while it waited for a key.
 */
#include "ui/failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/screen_text.h"
#include "tests/support/scripted_printer.h"
#include "tests/support/test_console.h"
#include "ui/keys.h"

namespace cw::ui {
namespace {

using testing::attrs_are;
using testing::fill_background;
using testing::same_cells;
using testing::TestConsole;

// The text must not be longer than kCols; otherwise the unsigned subtraction wraps round and the
// string constructor throws.
std::string padded_row(const std::string& text) { return text + std::string(kCols - text.size(), ' '); }

class FailureReport : public ::testing::Test {
 protected:
  void SetUp() override {
    fill_background(screen());
    screen().set_color(cw::ui::color_setting("N/W,W+/R"));
    // Copied last, after the pattern and the colour, so it is the exact state a retry has to
    // restore.
    before = screen();
  }
  Screen& screen() { return t.console.screen(); }
  TestConsole t;
  Screen before;
};

TEST_F(FailureReport, FatalErrorOnAClearedRowZero) {
  const int presents_before = t.display.presents();
  report_fatal(t.console, cw::FatalError("ESTSTART", "type mismatch"));
  EXPECT_EQ(screen().row_text(0), padded_row("Proc ESTSTART line 0, type mismatch"));
  EXPECT_TRUE(attrs_are(screen(), 0, 0, kCols - 1, 0x70));
  EXPECT_TRUE(testing::shows_rows(screen(), 1, 0, testing::frame(before, 1)));  // the rest as it was
  EXPECT_GT(t.display.presents(), presents_before);
}

TEST(OpenErrorText, NameAndCodeInParentheses) {
  EXPECT_EQ(open_error_text("ES_IDENT.DBF", 2), "open error ES_IDENT.DBF (2)");
  EXPECT_EQ(open_error_text("00123.NTX", 32), "open error 00123.NTX (32)");
}

TEST_F(FailureReport, RetryPromptLayoutAndYesInEitherCase) {
  for (int yes : {'Y', 'y'}) {
    t.keys.set({'x', key::kEsc, key::kEnter, yes});
    t.keys.seen.clear();
    EXPECT_TRUE(retry_prompt(t.console, open_error_text("ES_IDENT.DBF", 2)));
    ASSERT_EQ(t.keys.seen.size(), 4u);  // every other key is ignored
    const Screen& asking = t.keys.seen.front();
    std::string expected = padded_row("open error ES_IDENT.DBF (2)");
    // The question takes columns 65 to 76, which leaves three blanks up to column 79.
    expected.replace(65, 12, "Retry? (Y/N)");
    EXPECT_EQ(asking.row_text(0), expected);
    EXPECT_TRUE(same_cells(screen(), before));  // row 0 restored for the retry
  }
}

TEST_F(FailureReport, RetryPromptForThePrinter) {
  t.keys.set({'y'});
  retry_prompt(t.console, std::string(kPrinterNotReady));
  std::string expected = padded_row("printer not ready");
  expected.replace(65, 12, "Retry? (Y/N)");
  EXPECT_EQ(t.keys.seen.front().row_text(0), expected);
}

TEST_F(FailureReport, RetryPromptLongMessageYieldsTheQuestionItsColumns) {
  t.keys.set({'y'});
  // Of the 79 characters only the first 65 survive: 65 + 12 + 3 blanks make the 80 columns, and
  // nothing wraps onto row 1.
  retry_prompt(t.console, std::string(79, 'M'));
  EXPECT_EQ(t.keys.seen.front().row_text(0), std::string(65, 'M') + "Retry? (Y/N)   ");
  EXPECT_EQ(t.keys.seen.front().row_text(1), before.row_text(1));
}

TEST_F(FailureReport, NoEndsTheProgram) {
  for (int no : {'N', 'n'}) {
    // The 'Y' behind the refusal must stay unread, which shows that the prompt stopped at the
    // first valid answer.
    t.keys.set({key::kEnter, no, 'Y'});
    EXPECT_THROW(retry_prompt(t.console, open_error_text("OWNER.MEM", 5)), cw::ProgramEnd);
    EXPECT_EQ(t.keys.pending(), 1u);
  }
}

}  // namespace
}  // namespace cw::ui
