// The line form and its calculator, driven through the line browser with
// scripted keys, with the lines read back from the estimate's table.
#include <gtest/gtest.h>

#include "estimate/calculator.h"
#include "estimate/line_browser.h"
#include "estimate/line_form.h"
#include "estimate_fixture.h"
#include "tests/support/screen_text.h"

namespace cw::estimate {
namespace {

namespace key = ui::key;
using testing::trimmed;

TEST(Calculator, QuantityPerChoice) {
  struct Case {
    char choice;
    double l, w, h, expected;
  };
  const Case cases[] = {
      {'1', 12, 10, 8, 120},
      {'1', 0.05, 0.1, 0, 0.01},           // 0.005 rounds half away from zero
      {'2', 12, 10, 8, 44},
      {'2', 10.1, 10.2, 0, 2 * (10.1 + 10.2)},  // not rounded
      {'3', 12, 10, 8, 352},
      {'3', 3.33, 3.33, 1.11, 14.79},     // 1.11 x 13.32 = 14.7852
      {'4', 12, 10, 8, 472},
      {'4', 1.005, 1, 1, 1.01 + 4.01},    // each part rounded before the sum
      {'5', 12, 10, 8, 960},
      {'5', 1.5, 1.5, 1.5, 3.38},         // 3.375
      {' ', 12, 10, 8, -1},
      {'6', 12, 10, 8, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(calculated_quantity(c.choice, c.l, c.w, c.h, -1), c.expected) << c.choice << " " << c.l;
  // The perimeter keeps its binary tail: it is not the two-decimal value
  // the table stores.
  EXPECT_NE(calculated_quantity('2', 10.1, 10.2, 0, 0), 40.6);
}

struct LineFormTest : testing::EstimateWorld {
  LineFormTest() {
    add_estimate("00123", "KITCHEN FLOOD");
    add_estimate("00200", "GARAGE");
    add_codes({{"0100", "DW", "DRYWALL HANG AND FINISH", "SF", 1.75},
               {"0200", "CA", "BASE CABINETS", "LF", 2.5},
               {"0300", "PT", "PAINT WALLS", "SF", 0.5}});
    set_estimate("00123", "KITCHEN FLOOD");
  }

  void browse() { run_line_browser(env, params, current, carry, key::kF9); }

  // The keys of a whole add, step by step.
  struct AddKeys {
    std::string phase = "01KITCHEN\r";
    std::vector<int> code = {'0', '3', '0', '0'};
    std::string trade = "\r\r";
    std::string calc = "12\r10\r\r1";
    std::string qty = "\r\r\r10\r";
    std::string notes = "NEW PAINT\r";
  };
  void add_keys(const AddKeys& a) {
    keys({'a'});
    type(a.phase);
    for (int k : a.code) keys({k});
    type(a.trade);
    type(a.calc);
    type(a.qty);
    type(a.notes);
  }
};

TEST_F(LineFormTest, AddWithTheCostCodePickerAndTheCalculator) {
  keys({'A'});
  type("01KITCHEN\r");
  const size_t at_code = next_key();
  keys({key::kF9, key::kDown, key::kEnter, key::kEnter});  // picks 0200
  const size_t at_trade = next_key();
  type("\r\r");
  type("12\r10\r\r1");
  const size_t at_qty = next_key();
  type("\r\r\r10\r");
  const size_t at_notes = next_key();
  type("new cabinets\r");
  const size_t in_browser = next_key();
  keys({key::kEsc});
  browse();

  // The cost code step with its hint, the trade step filled from the code,
  // the calculator's result taken as the quantity, the amounts shown.
  EXPECT_EQ(seen(at_code).text(24, 29, 22), " Press F9  for lookup ");
  EXPECT_EQ(seen(at_code).text(8, 3, 9), "Costcode:");
  EXPECT_EQ(seen(at_trade).text(8, 13, 4), "0200");
  EXPECT_EQ(seen(at_trade).text(8, 25, 2), "CA");
  EXPECT_EQ(seen(at_trade).text(8, 36, 13), "BASE CABINETS");
  EXPECT_EQ(seen(at_qty).text(17, 22, 17), "Result >   120.00");
  EXPECT_EQ(seen(at_qty).text(12, 53, 8), "  120.00");
  EXPECT_EQ(seen(at_qty).text(12, 70, 3), "LF ");
  EXPECT_EQ(seen(at_qty).text(13, 64, 9), "     2.50");
  EXPECT_EQ(seen(at_qty).at(12, 61).ch, ' ');  // the quantity is the calculator's
  EXPECT_EQ(seen(at_notes).text(15, 63, 10), "    300.00");
  EXPECT_EQ(seen(at_notes).text(16, 63, 10), "     30.00");
  EXPECT_EQ(seen(at_notes).text(17, 63, 10), "    270.00");

  const auto lines = lines_of("00123");
  ASSERT_EQ(lines.size(), 1u);
  const LineValues& l = lines[0];
  EXPECT_EQ(l.phase, "01");
  EXPECT_EQ(trimmed(l.phase_desc), "KITCHEN");
  EXPECT_EQ(l.costcode, "0200");
  EXPECT_EQ(l.trade, "CA");
  EXPECT_EQ(trimmed(l.descript), "BASE CABINETS");
  EXPECT_EQ(l.length, 12);
  EXPECT_EQ(l.width, 10);
  EXPECT_EQ(l.height, 0);
  EXPECT_EQ(l.compute, "1");
  EXPECT_EQ(l.qty, 120);
  EXPECT_EQ(trimmed(l.unit), "LF");
  EXPECT_EQ(l.unitcost, 2.5);
  EXPECT_EQ(l.deprec, 10);
  EXPECT_EQ(trimmed(l.notes), "NEW CABINETS");

  // Back in the browser the new line is highlighted, the screen under the
  // form is back, and the cost codes are still open in area 5 until Esc.
  EXPECT_EQ(seen(in_browser).text(5, 1, 8), "01  0200");
  EXPECT_EQ(seen(in_browser).at(5, 1).attr, 0x70);
  EXPECT_EQ(seen(in_browser).text(24, 10, 5), " Add ");
  for (int a = 1; a <= 6; ++a) EXPECT_EQ(areas.area(a), nullptr) << a;
}

TEST_F(LineFormTest, AQuantityTooLargeForItsFieldIsRefusedInTheQuantityStep) {
  // 400 x 300 is 120,000.00, more than the quantity's 99999.99: Enter (or
  // Ctrl-W) is refused with the reason on row 24, Esc comes back to the
  // step, and the quantity typed then saves the line with everything
  // typed before it.
  const std::string esc(1, static_cast<char>(key::kEsc)), ctrl_w(1, static_cast<char>(key::kCtrlW));
  for (const std::string& refused : {std::string("\r"), ctrl_w, esc}) {
    SCOPED_TRACE(static_cast<int>(refused[0]));
    ASSERT_OK(data::create_estimate_files(areas, "00123"));
    tc.keys.seen.clear();
    AddKeys a;
    a.calc = "400\r300\r\r1";
    a.qty = refused + "1200\r\r\r10\r";
    add_keys(a);
    keys({key::kEsc});
    browse();
    const ui::Screen& step = cw::testing::find_seen(tc.keys, cw::testing::row_contains(12, "********"));
    EXPECT_EQ(step.text(17, 22, 17), "Result > ********");
    const ui::Screen& told = cw::testing::find_seen(tc.keys, cw::testing::row_contains(24, "Too large"));
    EXPECT_TRUE(cw::testing::shows_rows(told, 11, 0, {
        "│ ╓─────────────────────────────────────╖ ╓──────────────────────────────────╖ │",
        "│ ║ Length:  400.00   1 area            ║ ║   Qty:   ********   Unit: SF     ║ │",
        "│ ║  Width:  300.00   2 perimeter       ║ ║        Unit Cost:        0.50    ║ │",
        "│ ║ Height:    0.00   3 four walls area ║ ║          Depr(%):           0 %  ║ │",
        "│ ║                   4 walls + ceiling ║ ║ Replacement Cost:                ║ │",
        "│ ║                   5 volume          ║ ║     Depreciation:                ║ │",
        "│ ║ Compute (1-5): 1  Result > ******** ║ ║    Adjusted Cost:                ║ │",
        "│ ╙─────────────────────────────────────╜ ╙──────────────────────────────────╜ │",
        "│                                                                              │",
        "│ ╓──────────────────────────────────────────────────────────────────────────╖ │",
        "│ ║ Notes:                                                                   ║ │",
        "└─╙──────────────────────────────────────────────────────────────────────────╜─┘",
        "                                                                                ",
        "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒ Too large for this field: at most 99999.99 ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    }));
    const auto lines = lines_of("00123");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].phase, "01");
    EXPECT_EQ(lines[0].costcode, "0300");
    EXPECT_EQ(lines[0].length, 400);
    EXPECT_EQ(lines[0].width, 300);
    EXPECT_EQ(lines[0].qty, 1200);
    EXPECT_EQ(lines[0].deprec, 10);
    EXPECT_EQ(trimmed(lines[0].notes), "NEW PAINT");
    EXPECT_EQ(tc.keys.pending(), 0u);
  }
}

TEST_F(LineFormTest, EscAbandonsTheLineOnlyInThePhaseCostCodeAndNotesSteps) {
  struct Case {
    const char* step;
    bool written;
  };
  const Case cases[] = {{"phase", false}, {"code", false}, {"trade", true},
                        {"calc", true},   {"qty", true},   {"notes", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    AddKeys a;
    const std::string step = c.step;
    // Esc in place of the step's keys; a step that does not abandon the
    // line ends there and the form goes on.
    const std::string esc(1, static_cast<char>(key::kEsc));
    if (step == "phase") a.phase = "01KIT" + esc;
    if (step == "code") a.code = {'0', '3', key::kEsc};
    if (step == "trade") a.trade = "X" + esc;
    if (step == "calc") a.calc = "12\r10\r3" + esc;
    if (step == "qty") a.qty = "\r\r9" + esc;
    if (step == "notes") a.notes = "NOT SAVED" + esc;
    keys({'a'});
    type(a.phase);
    if (step != "phase") {
      for (int k : a.code) keys({k});
      if (step != "code") {
        type(a.trade);
        type(a.calc);
        type(a.qty);
        type(a.notes);
      }
    }
    keys({key::kEsc});
    browse();
    EXPECT_EQ(tc.keys.pending(), 0u);
    const auto lines = lines_of("00123");
    ASSERT_EQ(lines.size(), c.written ? 1u : 0u);
    if (!c.written) continue;
    const LineValues& l = lines[0];
    // The field being edited got its value back; the others kept theirs,
    // and the form went on with the next step.
    EXPECT_EQ(l.trade, "PT");
    EXPECT_EQ(l.length, 12);
    EXPECT_EQ(l.width, 10);
    EXPECT_EQ(l.height, 0);
    EXPECT_EQ(l.qty, step == "calc" ? 0 : 120);  // the result from the values as they stood
    EXPECT_EQ(l.unitcost, 0.5);
    EXPECT_EQ(l.deprec, step == "qty" ? 0 : 10);
    EXPECT_EQ(trimmed(l.notes), "NEW PAINT");
    ASSERT_OK(data::create_estimate_files(areas, "00123"));  // empty again for the next case
  }
}

// When editing, Esc in the cost code field only gives the code back: the
// line is still written. Esc in the phase or notes step leaves it as it was.
TEST_F(LineFormTest, EscWhenEditingAbandonsOnlyInThePhaseAndNotesSteps) {
  struct Case {
    const char* step;
    std::string keys;
    const char *phase, *code, *notes;
  };
  const std::string esc(1, static_cast<char>(key::kEsc));
  const Case cases[] = {
      {"phase", "09" + esc, "01", "0100", "OLD"},
      {"code", "09\r03" + esc + "\r\r\r\r\r\r\r\rNEW\r", "09", "0100", "NEW"},
      {"notes", "09\r0300\r\r\r\r\r\r\r\r\r\rNEW" + esc, "01", "0100", "OLD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    ASSERT_OK(data::create_estimate_files(areas, "00123"));
    LineValues l = testing::line("01", "0100", 10, 1.75);
    l.notes = "OLD";
    add_lines("00123", {l});
    keys({'e'});
    type(c.keys);
    keys({key::kEsc});
    browse();
    EXPECT_EQ(tc.keys.pending(), 0u);
    const auto lines = lines_of("00123");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].phase, c.phase);
    EXPECT_EQ(lines[0].costcode, c.code);
    EXPECT_EQ(trimmed(lines[0].notes), c.notes);
    EXPECT_EQ(lines[0].qty, 10);
  }
}

TEST_F(LineFormTest, CarryOverAcrossLinesEstimatesAndEdits) {
  // The first line of the run starts blank; the next ones with the phase,
  // its description and the measurements of the last line saved.
  AddKeys first;
  first.calc = "12.5\r10\r8\r3";
  add_keys(first);
  const size_t second_phase = next_key() + 1;  // after the 'a'
  AddKeys second;
  second.phase = "\r\r";
  second.calc = "\r\r\r\r";
  add_keys(second);
  keys({key::kEsc});
  browse();
  EXPECT_EQ(seen(1).text(4, 22, 2), "  ");
  EXPECT_EQ(seen(1).text(4, 41, 24), std::string(24, ' '));
  EXPECT_EQ(seen(second_phase).text(4, 22, 2), "01");
  EXPECT_EQ(seen(second_phase).text(4, 41, 7), "KITCHEN");
  auto lines = lines_of("00123");
  ASSERT_EQ(lines.size(), 2u);
  for (const LineValues& l : lines) {
    EXPECT_EQ(l.phase, "01");
    EXPECT_EQ(l.length, 12.5);
    EXPECT_EQ(l.width, 10);
    EXPECT_EQ(l.height, 8);
  }
  EXPECT_EQ(lines[0].qty, 360);  // four walls: 8 x 45
  EXPECT_EQ(lines[1].qty, 0);    // blank choice: 0.00 when adding
  EXPECT_EQ(lines[1].compute, " ");

  // Into another estimate: the carried values go along.
  set_estimate("00200", "GARAGE");
  const size_t other_phase = next_key() + 1;
  AddKeys third;
  third.phase = "\r\r";
  add_keys(third);
  // An edit of that line saves a new phase and measurements, which the
  // next add starts from.
  keys({'e'});
  type("07");
  keys({key::kCtrlY});
  type("GARAGE\r");
  type("\r\r\r");  // cost code, trade, description
  type("3\r4\r5\r\r");
  type("\r\r\r\r");
  type("\r");
  const size_t after_edit = next_key() + 1;
  keys({'a', key::kEsc, key::kEsc});
  browse();
  EXPECT_EQ(seen(other_phase).text(4, 22, 2), "01");
  EXPECT_EQ(seen(after_edit).text(4, 22, 2), "07");
  EXPECT_EQ(trimmed(carry.last_phase_desc), "GARAGE");
  EXPECT_EQ(carry.last_length, 3);
  EXPECT_EQ(carry.last_width, 4);
  EXPECT_EQ(carry.last_height, 5);
  lines = lines_of("00200");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].phase, "07");
  EXPECT_EQ(lines[0].qty, 120);  // editing keeps the quantity whatever the calculator says
}

TEST_F(LineFormTest, CostCodeStep) {
  // A blank code is refused; a code that is not a standard one is taken
  // with blank trade, description, unit and a zero unit cost.
  keys({'a'});
  type("02HALL\r");
  keys({key::kEnter});  // blank: refused, the field stays
  type("9999");
  type("\r\r\r\r\r1\r\r\r\r\r");
  keys({key::kEsc});
  browse();
  const auto lines = lines_of("00123");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].costcode, "9999");
  EXPECT_EQ(lines[0].trade, "  ");
  EXPECT_EQ(lines[0].descript, std::string(40, ' '));
  EXPECT_EQ(lines[0].unitcost, 0);
  EXPECT_EQ(tc.sound.tones.size(), 1u);  // the refusal's beep
}

TEST_F(LineFormTest, EditingChangesTheCodeWithoutConsultingTheStandardCodes) {
  LineValues a = testing::line("01", "0100", 10, 1.75);
  a.trade = "DW";
  add_lines("00123", {a, testing::line("02", "0100", 5, 1)});
  keys({'e'});
  type("\r\r");      // phase step as it was
  type("0300\r\r");  // cost code changed, trade and description kept
  type("\r\r\r1");   // calculator: area of 0 x 0
  type("\r\r\r\r");
  type("\r");
  keys({key::kEsc});
  browse();
  const auto lines = lines_of("00123");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].costcode, "0300");
  EXPECT_EQ(lines[0].trade, "DW");
  EXPECT_EQ(lines[0].unitcost, 1.75);
  EXPECT_EQ(lines[0].qty, 10);
  EXPECT_EQ(lines[0].compute, "1");
}

TEST_F(LineFormTest, QuantityMarkWhenTheQuantityIsNotTheCalculatorsResult) {
  struct Case {
    const char* name;
    double length, width, qty;
    const char* compute;
    char mark;
  };
  const Case cases[] = {
      {"perimeter read back with two decimals", 10.1, 10.2, 40.6, "2", '*'},
      {"blank choice and a quantity", 0, 0, 5, " ", '*'},
      {"area that matches", 12, 10, 120, "1", ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_OK(data::create_estimate_files(areas, "00123"));
    LineValues l = testing::line("01", "0100", c.qty, 1);
    l.length = c.length;
    l.width = c.width;
    l.compute = c.compute;
    add_lines("00123", {l});
    keys({'E'});
    type("\r\r\r\r\r");  // phase step, code, trade, description
    type("\r\r\r\r");    // the calculator as it is
    const size_t at_qty = next_key();
    keys({key::kEsc, key::kEsc, key::kEsc});  // quantity step, notes: abandoned; browser
    browse();
    EXPECT_EQ(seen(at_qty).at(12, 61).ch, static_cast<uint8_t>(c.mark));
    if (c.mark == '*') {
      EXPECT_EQ(seen(at_qty).at(12, 61).attr, 0xF0);  // blinking black on white
    }
    EXPECT_EQ(lines_of("00123")[0].qty, c.qty);
  }
}

// Esc in the calculator gives back only the measurement being edited; the
// result comes from the values as they then stand, and when editing it does
// not replace the quantity but shows the mark.
TEST_F(LineFormTest, EscInTheCalculatorKeepsTheOtherEditsAndComputesFromThem) {
  LineValues l = testing::line("01", "0100", 6, 1);
  l.length = 2;
  l.width = 3;
  l.compute = "1";
  add_lines("00123", {l});
  keys({'e'});
  type("\r\r\r\r\r");  // phase step, code, trade, description
  type("5\r4");            // length 5, then width 4 abandoned
  keys({key::kEsc});
  const size_t at_qty = next_key();
  type("\r\r\r\r\r");  // quantity step, notes
  keys({key::kEsc});
  browse();
  EXPECT_EQ(seen(at_qty).text(17, 22, 17), "Result >    15.00");
  EXPECT_EQ(seen(at_qty).text(12, 53, 8), "    6.00");
  EXPECT_EQ(seen(at_qty).at(12, 61).ch, '*');
  const auto lines = lines_of("00123");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].length, 5);
  EXPECT_EQ(lines[0].width, 3);
  EXPECT_EQ(lines[0].qty, 6);
}

TEST_F(LineFormTest, EditOnAnEstimateWithoutLinesWritesNothing) {
  keys({'e'});
  type("01ROOM\r\r\r\r\r\r\r1\r\r\r\r\r");
  keys({key::kEsc});
  browse();
  EXPECT_TRUE(lines_of("00123").empty());
  EXPECT_TRUE(ui::is_blank(carry.last_phase));
}

TEST_F(LineFormTest, ALineTheDiskCannotTakeIsReportedAndTheTableStaysWhole) {
  add_lines("00123", {testing::line("01", "0100", 1, 1)});
  keys({'a'});
  type("02HALL\r0100\r\r12\r10\r\r1\r\r\r\r");
  keys({'\r'});  // the notes step ends: the line is written
  const size_t at_error = next_key();
  keys({'x', key::kEsc});
  tc.keys.before_key = [&](size_t k) {
    using Faulty = data::FaultyFileSystem;
    if (k + 1 == at_error) fs.fail_at(Faulty::Op::kWrite, 1, Faulty::Action::kFail, /*sticky=*/true);
  };
  browse();
  fs.disarm();
  EXPECT_NE(seen(at_error).row_text(20).find("no space left on device"), std::string::npos)
      << seen(at_error).row_text(20);
  const auto lines = lines_of("00123");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].phase, "01");
  EXPECT_TRUE(ui::is_blank(carry.last_phase));  // nothing saved, nothing carried
}

}  // namespace
}  // namespace cw::estimate
