// The whole program end to end: the built claimwright runs in a
// pseudo-terminal in an empty folder, and what the user sees is read back
// through a terminal emulator.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/clock.h"
#include "data/data_location.h"
#include "data/file_system.h"
#include "schema/layouts.h"
#include "data/work_areas.h"
#include "pty_harness.h"
#include "tests/support/file_bytes.h"
#include "tests/support/office_suite.h"

namespace cw::e2e {
namespace {

const std::string kProgram = std::string(CW_BINARY_DIR) + "/claimwright";

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/claimwright-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void start() {
    PtyOptions options;
    options.working_dir = dir_;
    app_ = std::make_unique<PtyProcess>(kProgram, options);
    ASSERT_TRUE(app_->wait_for_text("Press any key to continue..")) << app_->screen_text();
  }
  PtyProcess& app() { return *app_; }

  // From the title screen through the date dialog.
  void pass_title_and_date() {
    app().send("x");
    ASSERT_TRUE(app().wait_for_text("Enter Today's Date:")) << app().screen_text();
    app().send(Key::kEnter);
  }

  void wait_for_menu_bar() {
    ASSERT_TRUE(app().wait_for_row_text(24, "Enter master data that is accessed and used by all estimate files"))
        << app().screen_text();
  }

  void quit_and_expect_restored() {
    app().send(Key::kEnd);
    ASSERT_TRUE(app().wait_for_row_text(24, "Quit Claimwright Program")) << app().screen_text();
    app().send(Key::kEnter);
    auto status = app().wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(app().terminal_restored());
    EXPECT_TRUE(app().line_modes_restored());
  }

  // The program started again, Basics -> Standard cost codes: the row
  // `first` above the row `second`; then Esc and Quit.
  void browse_codes_in_key_order(const std::string& first_row, const std::string& second_row) {
    start();
    pass_title_and_date();
    wait_for_menu_bar();
    app().send(Key::kEnter);
    ASSERT_TRUE(app().wait_for_row_text(2, "a. Estimate identification")) << app().screen_text();
    app().send(Key::kDown);
    app().send(Key::kDown);
    app().send(Key::kEnter);
    ASSERT_TRUE(app().wait_for_row_text(0, " Standard costcodes ")) << app().screen_text();
    ASSERT_TRUE(app().wait_for_text(first_row)) << app().screen_text();
    const std::string screen = app().screen_text();
    const size_t first = screen.find(first_row), second = screen.find(second_row);
    ASSERT_NE(second, std::string::npos) << screen;
    EXPECT_LT(first, second) << "key order";
    app().send(Key::kEsc);
    wait_for_menu_bar();
    quit_and_expect_restored();
  }

  // The first start in an empty folder: setup with its defaults, up to the
  // menu bar.
  void start_with_setup() {
    start();
    pass_title_and_date();
    ASSERT_TRUE(app().wait_for_text("Hard Disk  or One Floppy")) << app().screen_text();
    app().send(Key::kEnter);
    ASSERT_TRUE(app().wait_for_row_text(24, "Enter Name of Company (or User)")) << app().screen_text();
    app().send("ACME ADJUSTERS\r");
    ASSERT_TRUE(app().wait_for_row_text(24, "Enter second header line to appear in reports"));
    app().send("MAIN OFFICE\r");
    ASSERT_TRUE(app().wait_for_text("Don't print costcode"));
    app().send(Key::kEnter);
    wait_for_menu_bar();
  }

  // Sends `key` and waits until the program has written `text` to the
  // terminal: the raw bytes, since a frame replaced by the next one within
  // milliseconds may never stand on the emulated screen long enough to be
  // read there.
  bool sends_after(std::string_view key, std::string_view text) {
    const size_t from = app().raw_output().size();
    app().send(key);
    return app().wait_until([&] { return app().raw_output().find(text, from) != std::string::npos; });
  }

  // Every record of a table as Debian's dbfread reads it: one line per
  // record, FIELD=repr(value) joined by '|', then "deleted N".
  std::string dbfread_dump(const std::string& dbf) {
    const std::string script = dir_ + "/dump.py";
    const std::string out = dir_ + "/dump.txt";
    std::ofstream(script) << "import sys, dbfread\n"
                             "t = dbfread.DBF(sys.argv[1], load=True)\n"
                             "for r in t.records:\n"
                             "    print('|'.join(k + '=' + repr(v) for k, v in r.items()))\n"
                             "print('deleted', len(t.deleted))\n";
    const std::string cmd = "/usr/bin/python3 " + script + " " + dir_ + "/" + dbf + " > " + out + " 2>&1";
    const int rc = std::system(cmd.c_str());
    std::stringstream ss;
    ss << std::ifstream(out).rdbuf();
    EXPECT_EQ(rc, 0) << ss.str();
    return ss.str();
  }

  uintmax_t file_size(const std::string& name) { return std::filesystem::file_size(dir_ + "/" + name); }

  std::string dir_;
  std::unique_ptr<PtyProcess> app_;
};

TEST_F(ProgramTest, FirstStartSetupMenusQuitThenSettingsRestored) {
  start();
  // The title box in box-drawing characters, exploded to its full size.
  EXPECT_EQ(app().cell(1, 3).glyph, "\u2553");   // ╓
  EXPECT_EQ(app().cell(21, 75).glyph, "\u255C");  // ╜
  EXPECT_EQ(app().cell(0, 0).glyph, "\u2592");    // ▒
  EXPECT_NE(app().row_text(2).find(">>>   C L A I M W R I G H T   <<<"), std::string::npos);
  const CellInfo title = app().cell(2, 25);     // bright white on blue
  EXPECT_TRUE(title.bold || title.fg.is_index(15)) << title.fg.index;
  EXPECT_TRUE(title.bg.is_index(4)) << title.bg.index;
  pass_title_and_date();

  ASSERT_TRUE(app().wait_for_text("CLAIMWRIGHT setup")) << app().screen_text();
  ASSERT_TRUE(app().wait_for_text("Hard Disk  or One Floppy"));
  app().send(Key::kEnter);
  ASSERT_TRUE(app().wait_for_row_text(24, "Enter Name of Company (or User)")) << app().screen_text();
  app().send("ACME ADJUSTERS\r");
  ASSERT_TRUE(app().wait_for_row_text(24, "Enter second header line to appear in reports"));
  app().send("MAIN OFFICE\r");
  ASSERT_TRUE(app().wait_for_text("Don't print costcode"));
  app().send(Key::kEnter);
  wait_for_menu_bar();
  EXPECT_NE(app().row_text(21).find("CLAIMWRT"), std::string::npos);

  // Each drop-down opens with its frame and closes with Esc.
  struct Pad {
    const char* first_prompt;
    int frame_col;
  };
  const Pad pads[] = {{"a. Estimate identification", 1},
                      {"a. Build estimate", 11},
                      {"a. Estimate summary", 26},
                      {"a. Setup Claimwright", 37}};
  for (size_t i = 0; i < 4; ++i) {
    if (i > 0) app().send(Key::kRight);
    app().send(Key::kEnter);
    ASSERT_TRUE(app().wait_for_row_text(2, pads[i].first_prompt)) << app().screen_text();
    EXPECT_EQ(app().cell(1, pads[i].frame_col).glyph, "\u2553");
    app().send(Key::kEsc);
    ASSERT_TRUE(app().wait_until([&] { return app().row_text(2).find(pads[i].first_prompt) == std::string::npos; }))
        << app().screen_text();
  }
  quit_and_expect_restored();

  EXPECT_EQ(file_size("OWNER.MEM"), 197u);
  for (const char* f : {"ES_IDENT.dbf", "Es_estx.ntx", "ES_COSTH.dbf", "Es_costx.ntx", "SAMPLE.dbf"})
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/" + f)) << f;

  // The second start finds the settings: no setup dialog.
  start();
  pass_title_and_date();
  wait_for_menu_bar();
  EXPECT_EQ(app().screen_text().find("CLAIMWRIGHT setup"), std::string::npos);
  quit_and_expect_restored();
}

TEST_F(ProgramTest, BasicsAddEditDeleteThenEveryStoredFieldReadsBack) {
  if (std::system("/usr/bin/python3 -c 'import dbfread' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "/usr/bin/python3 cannot import dbfread (python3-dbfread)";
  start_with_setup();
  const std::string ctrl_w = ctrl('W');
  auto wait_row = [&](int row, const char* text) {
    ASSERT_TRUE(app().wait_for_row_text(row, text)) << app().screen_text();
  };

  // Basics a: a new estimate with its identification.
  app().send(Key::kEnter);
  wait_row(2, "a. Estimate identification");
  app().send(Key::kEnter);
  wait_row(0, " Estimate identification ");
  wait_row(3, "EST NO  DESCRIPTION");
  app().send("a");
  wait_row(12, "Estimate Number:");
  app().send("00123\r");
  wait_row(3, "ESTIMATE NUMBER: 00123");
  app().send("\r\r\rKITCHEN FLOOD\r");
  for (int i = 0; i < 12; ++i) app().send("\r");  // to the overhead
  app().send("10\r10\r\r250");
  app().send(ctrl_w);
  wait_row(5, "00123     KITCHEN FLOOD");
  app().send(Key::kEsc);
  wait_for_menu_bar();

  // Basics b: two trades.
  app().send(Key::kEnter);
  wait_row(2, "a. Estimate identification");
  app().send(Key::kDown);
  app().send(Key::kEnter);
  wait_row(0, " Trade identification ");
  app().send("acacarpentry");
  app().send(ctrl_w);
  wait_row(5, "CA    CARPENTRY");
  app().send("adwdrywall");
  app().send(ctrl_w);
  ASSERT_TRUE(app().wait_for_text("DW    DRYWALL")) << app().screen_text();
  app().send(Key::kEsc);
  wait_for_menu_bar();

  // Basics c: three cost codes, one edited, one deleted. (The drop-down
  // opens on the entry chosen last.)
  app().send(Key::kEnter);
  wait_row(2, "a. Estimate identification");
  app().send(Key::kDown);
  app().send(Key::kEnter);
  wait_row(0, " Standard costcodes ");
  const char* adds[] = {"a0300dwhang drywall\rsf\r1.5", "a0100caframing\rlf\r12.5", "a0200carough stairs\rea\r300"};
  const char* shown[] = {"0300   DW    HANG DRYWALL", "0100   CA    FRAMING", "0200   CA    ROUGH STAIRS"};
  for (int i = 0; i < 3; ++i) {
    app().send(adds[i]);
    app().send(ctrl_w);
    ASSERT_TRUE(app().wait_for_text(shown[i])) << app().screen_text();
  }
  app().send(Key::kCtrlHome);
  ASSERT_TRUE(app().wait_until([&] { return app().cell(5, 3).reverse || app().cell(5, 3).bg.is_index(7); }));
  app().send("e\r\r\r\r15");  // the unit cost of 0100
  app().send(ctrl_w);
  ASSERT_TRUE(app().wait_for_text("    15.00")) << app().screen_text();
  app().send(Key::kDown);
  app().send("d");
  ASSERT_TRUE(app().wait_for_text("Confirm deletion? Y/N")) << app().screen_text();
  app().send("y");
  ASSERT_TRUE(app().wait_until([&] { return !app().screen_contains("ROUGH STAIRS"); })) << app().screen_text();
  app().send(Key::kEsc);
  wait_for_menu_bar();
  quit_and_expect_restored();

  const std::string ident = dbfread_dump("ES_IDENT.dbf");
  EXPECT_EQ(ident,
            "EST_NO='00123'|INSDATE=None|ADJUSTER=''|CLAIMREP=''|DESCRIPT='KITCHEN FLOOD'|JOBADDRES=''|POLICY=''|"
            "CLAIMNO=''|LOSSCODE=''|LOSSDATE=None|OFFCODE=''|INSDNAME=''|INSDPHONE=''|INSDADDRES=''|INSCOMP=''|"
            "INSPHONE=''|INSADDRES=''|OVERHEAD=10.0|PROFIT=10.0|LENDER=''|DEDUCT=250.0|REMARKS=''\n"
            "deleted 0\n");
  EXPECT_EQ(dbfread_dump("ES_TRADE.dbf"),
            "TRADE='CA'|TRDESC='CARPENTRY'\nTRADE='DW'|TRDESC='DRYWALL'\ndeleted 0\n");
  EXPECT_EQ(dbfread_dump("ES_COSTH.dbf"),
            "COSTCODE='0300'|TRADE='DW'|DESCRIPT='HANG DRYWALL'|UNIT='SF'|UNITCOST=1.5\n"
            "COSTCODE='0100'|TRADE='CA'|DESCRIPT='FRAMING'|UNIT='LF'|UNITCOST=15.0\n"
            "deleted 0\n");
  // The estimate's own table and index, empty.
  EXPECT_EQ(dbfread_dump("00123.dbf"), "deleted 0\n");
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/00123.ntx"));
}

// Reindexing reads no key while it works; its wait box reaches the
// terminal all the same, and the menu bar comes back after it.
TEST_F(ProgramTest, ReindexUtilitiesShowTheirWaitBox) {
  start_with_setup();
  app().send(Key::kEnd);
  app().send(Key::kLeft);  // Utilities
  app().send(Key::kEnter);
  ASSERT_TRUE(app().wait_for_row_text(3, "b. Reindex basic files")) << app().screen_text();
  app().send(Key::kDown);
  ASSERT_TRUE(app().wait_for_row_text(24, "Reindex to organize database files")) << app().screen_text();
  EXPECT_TRUE(sends_after(key_bytes(Key::kEnter), "Indexing..")) << app().screen_text();
  ASSERT_TRUE(app().wait_for_row_text(24, "Program setup and utilities")) << app().screen_text();
  quit_and_expect_restored();

  // An estimate for the estimate reindex, written while the program is not
  // running.
  {
    data::PosixFileSystem fs;
    data::DataLocation location(fs, dir_);
    SystemClock clock;
    data::WorkAreas areas(location, clock);
    ASSERT_TRUE(areas.use("ES_IDENT", "ES_ESTX").ok());
    ASSERT_TRUE(areas.current()->append_blank().ok());
    ASSERT_TRUE(areas.current()->replace("EST_NO", "00123").ok());
    ASSERT_TRUE(data::create_estimate_files(areas, "00123   ").ok());
    ASSERT_TRUE(areas.close_all().ok());
  }
  start();
  pass_title_and_date();
  wait_for_menu_bar();
  app().send(Key::kEnd);
  app().send(Key::kLeft);
  app().send(Key::kEnter);
  ASSERT_TRUE(app().wait_for_row_text(4, "c. Reindex estimate files")) << app().screen_text();
  app().send(Key::kDown);
  app().send(Key::kDown);
  ASSERT_TRUE(app().wait_for_row_text(24, "Reindex to organize estimate files")) << app().screen_text();
  app().send(Key::kEnter);
  ASSERT_TRUE(app().wait_for_text("00123")) << app().screen_text();  // the estimate list
  EXPECT_TRUE(sends_after(key_bytes(Key::kEnter), "Indexing..")) << app().screen_text();
  ASSERT_TRUE(app().wait_for_row_text(24, "Program setup and utilities")) << app().screen_text();
  quit_and_expect_restored();
}

TEST_F(ProgramTest, SigtermRestoresTheTerminal) {
  start();
  app().kill(SIGTERM);
  auto status = app().wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->signaled);
  EXPECT_EQ(status->signal, SIGTERM);
  EXPECT_TRUE(app().terminal_restored());
}

// A price list loaded by claimwright-tool is what the program's cost code
// browse shows at its next start, in key order.
TEST_F(ProgramTest, CodesImportedByTheToolAreBrowsedByTheProgram) {
  start_with_setup();
  quit_and_expect_restored();
  std::ofstream(dir_ + "/prices.csv") << "costcode,trade,descript,unit,unitcost\r\n"
                                         "0300,DW,HANG DRYWALL,SF,1.50\r\n"
                                         "0100,CA,\"FRAMING, WALLS\",LF,12.50\r\n";
  const std::string cmd = "cd " + dir_ + " && " + CW_BINARY_DIR + "/claimwright-tool import-codes prices.csv >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  browse_codes_in_key_order("0100   CA    FRAMING, WALLS", "0300   DW    HANG DRYWALL");
}

// A price list as a spreadsheet user hands it over: made in a workbook
// with its codes as text, then saved by LibreOffice as a Windows-1252 CSV
// and as xlsx; and one typed as CSV and opened in LibreOffice, which takes
// the code 0150 for the number 150 and saves it so in its xlsx.
TEST_F(ProgramTest, PriceListsSavedByLibreOfficeAreImportedAndBrowsedInKeyOrder) {
  start_with_setup();
  quit_and_expect_restored();
  std::ofstream(dir_ + "/make.py") << "import openpyxl\n"
                                      "wb = openpyxl.Workbook()\n"
                                      "ws = wb.active\n"
                                      "ws.title = 'Prices'\n"
                                      "ws.append(['costcode', 'trade', 'descript', 'unit', 'unitcost'])\n"
                                      "ws.append(['0300', 'DW', 'HANG DRYWALL', 'SF', 1.5])\n"
                                      "ws.append(['0100', 'CA', 'CAF\u00c9 CABINETS, WALL', 'LF', 12.5])\n"
                                      "wb.save('prices.xlsx')\n";
  std::ofstream(dir_ + "/typed.csv") << "costcode,trade,descript,unit,unitcost\r\n0100,CA,NEW CABINETS,LF,13.25\r\n";
  const std::string in_dir = "cd " + dir_ + " && ";
  ASSERT_EQ(std::system((in_dir + "/usr/bin/python3 make.py").c_str()), 0);
  const std::string lo = dir_ + "/saved";
  ASSERT_TRUE(cw::testing::office_convert(dir_, dir_ + "/prices.xlsx", cw::testing::office_csv_filter(1), lo));
  ASSERT_TRUE(cw::testing::office_convert(dir_, dir_ + "/prices.xlsx", "xlsx", lo));
  ASSERT_TRUE(cw::testing::office_convert(dir_, dir_ + "/typed.csv", "xlsx", lo));
  const std::string tool = in_dir + CW_BINARY_DIR + "/claimwright-tool ";
  auto run = [&](const std::string& args) {
    const int raw = std::system((tool + args + " >tool.out 2>tool.err").c_str());
    return std::make_pair(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
                          cw::testing::file_bytes(dir_ + "/tool.out") + cw::testing::file_bytes(dir_ + "/tool.err"));
  };
  auto [status, said] = run("import-codes saved/prices-Prices.csv");
  ASSERT_EQ(status, 0) << said;
  EXPECT_NE(said.find("read as Windows-1252"), std::string::npos) << said;
  std::ofstream(dir_ + "/read.py") << "import dbfread\n"
                                      "for r in dbfread.DBF('ES_COSTH.dbf', encoding='cp437'): print(r['DESCRIPT'])\n";
  ASSERT_EQ(std::system((in_dir + "/usr/bin/python3 read.py >codes.txt").c_str()), 0);
  EXPECT_EQ(cw::testing::file_bytes(dir_ + "/codes.txt"), "HANG DRYWALL\nCAF\u00c9 CABINETS, WALL\n");
  std::tie(status, said) = run("import-codes saved/prices.xlsx --replace");
  ASSERT_EQ(status, 0) << said;
  EXPECT_NE(said.find("read as the sheet Prices of the workbook"), std::string::npos) << said;

  std::tie(status, said) = run("import-codes saved/typed.xlsx");
  EXPECT_EQ(status, 1);
  EXPECT_NE(said.find("line 2: the cost code 100 is shorter than the table's codes of 4 digits (0100 shortened to 100 "
                      "by a spreadsheet?)"),
            std::string::npos)
      << said;
  std::tie(status, said) = run("import-codes saved/typed.xlsx --pad-codes");
  ASSERT_EQ(status, 0) << said;
  EXPECT_NE(said.find("1 cost codes updated, 0 added; 2 in the table"), std::string::npos) << said;

  browse_codes_in_key_order("0100   CA    NEW CABINETS", "0300   DW    HANG DRYWALL");
}

}  // namespace
}  // namespace cw::e2e
