// claimwright-tool reading a folder the program has open: while the built
// program (in a pseudo-terminal) adds lines to an estimate, the tool's
// export holds every line saved so far and not the one being entered, line
// for line as the export made after the program quits; check reads the
// folder too and leaves the index the program is changing uncompared.
#include <stdlib.h>

#include <gtest/gtest.h>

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
#include "tests/support/file_bytes.h"

namespace cw::e2e {
namespace {

const std::string kProgram = std::string(CW_BINARY_DIR) + "/claimwright";
const std::string kTool = std::string(CW_BINARY_DIR) + "/claimwright-tool";

struct ToolRun {
  int status;
  std::string out, err;
};

ToolRun tool(const std::string& dir, const std::string& args) {
  const std::string cmd = "cd " + dir + " && " + kTool + " " + args + " >tool.out 2>tool.err";
  const int raw = std::system(cmd.c_str());
  return ToolRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, cw::testing::file_bytes(dir + "/tool.out"),
             cw::testing::file_bytes(dir + "/tool.err")};
}

// The rows of an estimate's CSV export of `kind` ("line", "phase", "total").
std::vector<std::string> rows_of(const std::string& csv, const std::string& kind) {
  std::vector<std::string> out;
  std::stringstream ss(csv);
  std::string row;
  while (std::getline(ss, row))
    if (row.rfind(kind + ",", 0) == 0) out.push_back(row);
  return out;
}

class ExportInUse : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/claimwright-in-use-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    data::PosixFileSystem fs;
    data::DataLocation location(fs, dir_);
    FixedClock clock{Date{2026, 12, 23}};
    data::WorkAreas areas(location, clock);
    ASSERT_TRUE(data::ensure_master_tables(areas).ok());
    ASSERT_TRUE(areas.use("ES_IDENT", "ES_ESTX").ok());
    ASSERT_TRUE(areas.current()->append_blank().ok());
    ASSERT_TRUE(areas.current()->replace("EST_NO", "00123").ok());
    ASSERT_TRUE(areas.current()->replace("DESCRIPT", "KITCHEN FLOOD").ok());
    ASSERT_TRUE(areas.current()->replace("OVERHEAD", 10.0).ok());
    ASSERT_TRUE(data::create_estimate_files(areas, "00123").ok());
    ASSERT_TRUE(areas.select(1).ok());
    ASSERT_TRUE(areas.use("ES_COSTH", "ES_COSTX").ok());
    ASSERT_TRUE(areas.current()->append_blank().ok());
    ASSERT_TRUE(areas.current()->replace("COSTCODE", "0200").ok());
    ASSERT_TRUE(areas.current()->replace("TRADE", "CA").ok());
    ASSERT_TRUE(areas.current()->replace("DESCRIPT", "BASE CABINETS").ok());
    ASSERT_TRUE(areas.current()->replace("UNIT", "LF").ok());
    ASSERT_TRUE(areas.current()->replace("UNITCOST", 2.5).ok());
    ASSERT_TRUE(areas.close_all().ok());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  PtyProcess& app() { return *app_; }

  // In the line browser: A, the phase, then the cost code from the pick
  // list and a quantity from the calculator (length x width), confirmed.
  void start_line(const std::string& phase_keys) {
    app().send("a");
    ASSERT_TRUE(app().wait_for_row_text(24, "'Phase' to identify")) << app().screen_text();
    app().send(phase_keys + "\r");
    ASSERT_TRUE(app().wait_for_row_text(24, "Press F9  for lookup")) << app().screen_text();
  }
  void finish_line(const std::string& length, const std::string& row_shown) {
    app().send(Key::kF9);
    ASSERT_TRUE(app().wait_for_text("COSTCODE   DESCRIPTION")) << app().screen_text();
    app().send(Key::kEnter);
    ASSERT_TRUE(app().wait_for_row_text(8, "Costcode: 0200")) << app().screen_text();
    app().send(Key::kEnter);
    ASSERT_TRUE(app().wait_for_row_text(8, "Trade: CA")) << app().screen_text();
    app().send("\r\r");
    ASSERT_TRUE(app().wait_for_text("Compute (1-5):")) << app().screen_text();
    app().send(length + "\r10\r\r1");
    ASSERT_TRUE(app().wait_for_text("Result >")) << app().screen_text();
    app().send("\r\r\r10\r");
    ASSERT_TRUE(app().wait_for_text("Adjusted Cost:")) << app().screen_text();
    app().send("n\r");
    ASSERT_TRUE(app().wait_for_text(row_shown)) << app().screen_text();
  }

  std::string dir_;
  std::unique_ptr<PtyProcess> app_;
};

TEST_F(ExportInUse, TheExportWhileTheProgramAddsLinesIsTheSavedLines) {
  PtyOptions options;
  options.working_dir = dir_;
  app_ = std::make_unique<PtyProcess>(kProgram, options);
  ASSERT_TRUE(first_start(app(), {.company = "ACME ADJUSTERS"}));
  app().send(Key::kRight);
  app().send(Key::kEnter);
  ASSERT_TRUE(app().wait_for_row_text(2, "a. Build estimate")) << app().screen_text();
  app().send(Key::kEnter);
  ASSERT_TRUE(app().wait_for_text("00123    KITCHEN FLOOD")) << app().screen_text();
  app().send(Key::kEnter);
  ASSERT_TRUE(app().wait_for_row_text(2, "Estimate: 00123")) << app().screen_text();

  start_line("02hall");
  finish_line("12", "02  0200 BASE CABINETS       120.00");
  start_line("01kitchen");
  finish_line("3.5", "01  0200 BASE CABINETS        35.00");
  // A third line half entered: not saved yet.
  start_line("01kitchen");

  const ToolRun in_use = tool(dir_, "export 00123 -o in_use.csv");
  ASSERT_EQ(in_use.status, 0) << in_use.err;
  EXPECT_NE(in_use.err.find("the folder is in use by the program: exporting what it has saved"), std::string::npos)
      << in_use.err;
  const ToolRun checked = tool(dir_, "check");
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  EXPECT_NE(checked.out.find("00123.dbf: ok (2 records)"), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("00123.ntx: not compared: the program is changing its table"), std::string::npos)
      << checked.out;
  EXPECT_NE(tool(dir_, "check --repair").err.find("another copy of the program is working with the data"),
            std::string::npos)
      << "a repair waits for the program to quit";

  finish_line("7", "01  0200 BASE CABINETS        70.00");
  app().send(Key::kEsc);
  ASSERT_TRUE(app().wait_for_row_text(24, "Build individual estimates and append files")) << app().screen_text();
  app().send(Key::kEnd);
  ASSERT_TRUE(app().wait_for_row_text(24, "Quit Claimwright Program")) << app().screen_text();
  app().send(Key::kEnter);
  const auto status = app().wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);

  const ToolRun after = tool(dir_, "export 00123 -o after.csv");
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.err, "");
  const std::string saved = cw::testing::file_bytes(dir_ + "/in_use.csv");
  const std::string all = cw::testing::file_bytes(dir_ + "/after.csv");
  // The lines in index order: the one unsaved then (quantity 70) is the
  // only difference, and the phase it was not yet in is as it was.
  std::vector<std::string> expected;
  for (const std::string& row : rows_of(all, "line"))
    if (row.find(",70.00,") == std::string::npos) expected.push_back(row);
  ASSERT_EQ(rows_of(all, "line").size(), 3u) << all;
  EXPECT_EQ(rows_of(saved, "line"), expected) << saved;
  ASSERT_EQ(rows_of(saved, "phase").size(), 2u) << saved;
  EXPECT_EQ(rows_of(saved, "phase")[1], rows_of(all, "phase")[1]) << "phase 02, untouched";
  EXPECT_NE(rows_of(saved, "phase")[0], rows_of(all, "phase")[0]) << "phase 01 gained the third line";
}

}  // namespace
}  // namespace cw::e2e
