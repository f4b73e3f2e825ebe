// Building an estimate as a user does it, end to end: the built program in
// a pseudo-terminal, from the menu bar through the estimate picker, the
// line form with the cost code pick list and the calculator, to the totals
// box and back to the menu, then Development -> Append file copying that
// line into a second estimate; the lines stored are then read back by an
// independent dBASE reader (Debian's python3-dbfread).
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/clock.h"
#include "data/data_location.h"
#include "data/file_system.h"
#include "schema/layouts.h"
#include "data/work_areas.h"
#include "first_start.h"
#include "pty_harness.h"

namespace cw::e2e {
namespace {

const std::string kProgram = std::string(CW_BINARY_DIR) + "/claimwright";
const char* kPython = "/usr/bin/python3";

#define ASSERT_DATA_OK(expr)                                         \
  do {                                                               \
    const ::cw::data::Status _s = (expr);                            \
    ASSERT_TRUE(_s.ok()) << #expr << ": " << _s.message();           \
  } while (0)

class EstimateEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/claimwright-estimate-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The master data as the identification and cost code forms leave it:
    // estimates 00123 and 00200 with their empty line tables, and two cost
    // codes.
    data::PosixFileSystem fs;
    data::DataLocation location(fs, dir_);
    FixedClock clock{Date{2026, 12, 23}};
    data::WorkAreas areas(location, clock);
    ASSERT_DATA_OK(data::ensure_master_tables(areas));
    ASSERT_DATA_OK(areas.use("ES_IDENT", "ES_ESTX"));
    ASSERT_DATA_OK(areas.current()->append_blank());
    ASSERT_DATA_OK(areas.current()->replace("EST_NO", "00123"));
    ASSERT_DATA_OK(areas.current()->replace("DESCRIPT", "KITCHEN FLOOD"));
    ASSERT_DATA_OK(areas.current()->append_blank());
    ASSERT_DATA_OK(areas.current()->replace("EST_NO", "00200"));
    ASSERT_DATA_OK(areas.current()->replace("DESCRIPT", "GARAGE"));
    ASSERT_DATA_OK(data::create_estimate_files(areas, "00123"));
    ASSERT_DATA_OK(data::create_estimate_files(areas, "00200"));
    ASSERT_DATA_OK(areas.select(1));
    ASSERT_DATA_OK(areas.use("ES_COSTH", "ES_COSTX"));
    struct {
      const char *code, *trade, *descript, *unit;
      double unitcost;
    } codes[] = {{"0100", "DW", "DRYWALL HANG AND FINISH", "SF", 1.75}, {"0200", "CA", "BASE CABINETS", "LF", 2.5}};
    for (const auto& c : codes) {
      data::Table& t = *areas.current();
      ASSERT_DATA_OK(t.append_blank());
      ASSERT_DATA_OK(t.replace("COSTCODE", c.code));
      ASSERT_DATA_OK(t.replace("TRADE", c.trade));
      ASSERT_DATA_OK(t.replace("DESCRIPT", c.descript));
      ASSERT_DATA_OK(t.replace("UNIT", c.unit));
      ASSERT_DATA_OK(t.replace("UNITCOST", c.unitcost));
    }
    ASSERT_DATA_OK(areas.close_all());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  PtyProcess& app() { return *app_; }
  bool wait_row(int row, std::string_view text) { return app().wait_for_row_text(row, text); }

  // The stored lines, one per row: the values in field order joined by '|'.
  std::string dbfread(const std::string& file) {
    const std::string script = dir_ + "/dump.py", out = dir_ + "/dump.txt";
    std::ofstream(script) << "import sys, dbfread\n"
                             "for r in dbfread.DBF(sys.argv[1], load=True).records:\n"
                             "    print('|'.join(str(v) for v in r.values()))\n";
    const std::string cmd = std::string(kPython) + " " + script + " " + dir_ + "/" + file + " > " + out + " 2>&1";
    const int rc = std::system(cmd.c_str());
    std::stringstream ss;
    ss << std::ifstream(out).rdbuf();
    EXPECT_EQ(rc, 0) << ss.str();
    return ss.str();
  }

  // The program started on the folder (first start: today's date and the
  // setup dialog taken as offered), then Development -> Build estimate with
  // 00123 picked: its line browser.
  ::testing::AssertionResult open_estimate_00123() {
    PtyOptions options;
    options.working_dir = dir_;
    app_ = std::make_unique<PtyProcess>(kProgram, options);
    if (auto started = first_start(app(), {.company = "ACME ADJUSTERS"}); !started) return started;
    app().send(Key::kRight);
    app().send(Key::kEnter);
    if (!wait_row(2, "a. Build estimate")) return ::testing::AssertionFailure() << app().screen_text();
    app().send(Key::kEnter);
    if (!app().wait_for_text("00123    KITCHEN FLOOD")) return ::testing::AssertionFailure() << app().screen_text();
    app().send(Key::kEnter);
    if (!wait_row(2, "Estimate: 00123      KITCHEN FLOOD"))
      return ::testing::AssertionFailure() << app().screen_text();
    return ::testing::AssertionSuccess();
  }

  std::string dir_;
  std::unique_ptr<PtyProcess> app_;
};

TEST_F(EstimateEndToEnd, BuildAnEstimateLineAndSeeTheTotals) {
  ASSERT_TRUE(open_estimate_00123());
  EXPECT_NE(app().row_text(3).find("PHS CODE   DESCRIPTION"), std::string::npos);

  // A: phase 01 KITCHEN; F9 and the second cost code.
  app().send("a");
  ASSERT_TRUE(wait_row(24, "'Phase' to identify physical location (room, etc.) or work phase")) << app().screen_text();
  app().send("01kitchen\r");
  ASSERT_TRUE(wait_row(24, "Press F9  for lookup")) << app().screen_text();
  app().send(Key::kF9);
  ASSERT_TRUE(app().wait_for_text("COSTCODE   DESCRIPTION")) << app().screen_text();
  app().send(Key::kDown);
  app().send(Key::kEnter);
  ASSERT_TRUE(wait_row(8, "Costcode: 0200")) << app().screen_text();
  app().send(Key::kEnter);
  // Trade, description, unit and unit cost come from the cost code.
  ASSERT_TRUE(wait_row(8, "Trade: CA")) << app().screen_text();
  EXPECT_NE(app().row_text(8).find("Descr: BASE CABINETS"), std::string::npos) << app().row_text(8);
  app().send("\r\r");
  // The calculator: length 12, width 10, choice 1 (area).
  ASSERT_TRUE(app().wait_for_text("Compute (1-5):")) << app().screen_text();
  app().send("12\r10\r\r1");
  ASSERT_TRUE(wait_row(17, "Result >   120.00")) << app().screen_text();
  ASSERT_TRUE(wait_row(12, "Qty:     120.00")) << app().screen_text();
  EXPECT_NE(app().row_text(13).find("Unit Cost:        2.50"), std::string::npos) << app().row_text(13);
  // Unit cost confirmed, 10 % depreciation, notes.
  app().send("\r\r\r10\r");
  ASSERT_TRUE(wait_row(17, "Adjusted Cost:      270.00")) << app().screen_text();
  app().send("new cabinets\r");
  ASSERT_TRUE(wait_row(5, "01  0200 BASE CABINETS       120.00 LF      2.50    300.00     30.00    270.00"))
      << app().screen_text();

  // T: the current totals, then any key.
  app().send("t");
  ASSERT_TRUE(app().wait_for_text("Current totals")) << app().screen_text();
  EXPECT_NE(app().row_text(10).find("Replacement costs ..........  $     300.00"), std::string::npos);
  EXPECT_NE(app().row_text(11).find("Depreciation allowance .....  $      30.00"), std::string::npos);
  EXPECT_NE(app().row_text(13).find("ACV / Loss .....  $     270.00"), std::string::npos);
  app().send("x");
  ASSERT_TRUE(app().wait_until([&] { return !app().screen_contains("Current totals"); })) << app().screen_text();

  // Esc: back to the menu bar.
  app().send(Key::kEsc);
  ASSERT_TRUE(wait_row(24, "Build individual estimates and append files")) << app().screen_text();

  // Development -> Append file: from 00123 to 00200, phases 01 to 01.
  app().send(Key::kEnter);
  ASSERT_TRUE(wait_row(3, "b. Append file")) << app().screen_text();
  app().send(Key::kDown);
  app().send(Key::kEnter);
  ASSERT_TRUE(wait_row(5, "Append from file")) << app().screen_text();
  ASSERT_TRUE(wait_row(7, "00123    KITCHEN FLOOD")) << app().screen_text();
  EXPECT_NE(app().row_text(0).find(" Append files "), std::string::npos) << app().row_text(0);
  app().send(Key::kEnter);
  ASSERT_TRUE(wait_row(10, "Append to file")) << app().screen_text();
  EXPECT_NE(app().row_text(6).find("00123"), std::string::npos) << app().row_text(6);
  app().send(Key::kDown);
  app().send(Key::kEnter);
  ASSERT_TRUE(wait_row(24, "Enter phase range to append")) << app().screen_text();
  EXPECT_NE(app().row_text(11).find("00200"), std::string::npos) << app().row_text(11);
  app().send("0101");
  ASSERT_TRUE(wait_row(24, "Build individual estimates and append files")) << app().screen_text();

  // Quit.
  app().send(Key::kEnd);
  ASSERT_TRUE(wait_row(24, "Quit Claimwright Program")) << app().screen_text();
  app().send(Key::kEnter);
  const auto status = app().wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(app().terminal_restored());

  // The stored line, as another dBASE reader sees it (fields in the
  // template's order).
  if (std::system((std::string(kPython) + " -c 'import dbfread' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "/usr/bin/python3 cannot import dbfread (python3-dbfread)";
  const std::string line = "01|KITCHEN|0200|CA|BASE CABINETS|12.0|10.0|0.0|1|120.0|LF|2.5|10|NEW CABINETS\n";
  EXPECT_EQ(dbfread("00123.dbf"), line);
  EXPECT_EQ(dbfread("00200.dbf"), line);
}

// The calculator's 400 x 300 is 120,000.00, more than the quantity field's
// 99999.99: the quantity step refuses it where it stands, says why, and the
// line typed so far is saved once a quantity that fits is typed.
TEST_F(EstimateEndToEnd, AQuantityThatDoesNotFitIsRefusedAndNothingTypedIsLost) {
  ASSERT_TRUE(open_estimate_00123());

  app().send("a");
  ASSERT_TRUE(wait_row(24, "'Phase' to identify physical location (room, etc.) or work phase")) << app().screen_text();
  app().send("01kitchen\r");
  ASSERT_TRUE(wait_row(24, "Press F9  for lookup")) << app().screen_text();
  app().send("0100");
  ASSERT_TRUE(wait_row(8, "Trade: DW")) << app().screen_text();
  app().send("\r\r");
  ASSERT_TRUE(app().wait_for_text("Compute (1-5):")) << app().screen_text();
  app().send("400\r300\r\r1");
  ASSERT_TRUE(wait_row(17, "Result > ********")) << app().screen_text();
  ASSERT_TRUE(wait_row(12, "Qty:   ********")) << app().screen_text();
  ASSERT_TRUE(wait_row(24, " Too large for this field: at most 99999.99 ")) << app().screen_text();
  // Enter and Ctrl-W stay in the quantity step (had either left it, the
  // keys below would land in other fields and the stored line would differ).
  app().send("\r");
  app().send(ctrl('W'));
  app().pump(200ms);
  ASSERT_TRUE(wait_row(24, " Too large for this field: at most 99999.99 ")) << app().screen_text();
  EXPECT_NE(app().row_text(12).find("Qty:   ********"), std::string::npos) << app().screen_text();
  EXPECT_EQ(app().cursor().row, 12);
  // A quantity that fits: the step goes on and the message row is given back.
  app().send("1200\r\r\r10\r");
  ASSERT_TRUE(wait_row(17, "Adjusted Cost:     1890.00")) << app().screen_text();
  EXPECT_EQ(app().row_text(24).find("Too large"), std::string::npos) << app().row_text(24);
  app().send("walls\r");
  ASSERT_TRUE(wait_row(5, "01  0100 DRYWALL HANG AND F 1200.00 SF      1.75   2100.00    210.00   1890.00"))
      << app().screen_text();

  app().send(Key::kEsc);
  ASSERT_TRUE(wait_row(24, "Build individual estimates and append files")) << app().screen_text();
  app().send(Key::kEnd);
  ASSERT_TRUE(wait_row(24, "Quit Claimwright Program")) << app().screen_text();
  app().send(Key::kEnter);
  const auto status = app().wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);

  if (std::system((std::string(kPython) + " -c 'import dbfread' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "/usr/bin/python3 cannot import dbfread (python3-dbfread)";
  EXPECT_EQ(dbfread("00123.dbf"),
            "01|KITCHEN|0100|DW|DRYWALL HANG AND FINISH|400.0|300.0|0.0|1|1200.0|SF|1.75|10|WALLS\n");
}

}  // namespace
}  // namespace cw::e2e
