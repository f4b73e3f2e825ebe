/*
 * Runs the whole program against an in-memory file system, a queue of scripted keys and a
 * recording printer, then checks the exit code, the screen and the recovery hint. All keys must be
 * queued before run_program starts, in the order the screens ask for them.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/run.h"
#include "base/clock.h"
#include "data/data_location.h"
#include "schema/layouts.h"
#include "tests/support/memory_file_system.h"
#include "data/work_areas.h"
#include "tests/support/recording_print_device.h"
#include "tests/support/test_console.h"
#include "ui/keys.h"

namespace cw::app {
namespace {

namespace key = ui::key;

struct RunTest : ::testing::Test {
  // The tables are created through a location and work areas that end with the constructor; only
  // the file system carries them into the run. EXPECT is used because ASSERT cannot return from a
  // constructor.
  RunTest() {
    fs.make_directory("/data");
    data::DataLocation location(fs, "/data");
    data::WorkAreas areas(location, clock);
    EXPECT_TRUE(data::ensure_master_tables(areas).ok());
  }
  data::MemoryFileSystem fs;
  FixedClock clock;
  cw::testing::TestConsole tc;
  cw::testing::RecordingPrintDevice printer;
};

TEST_F(RunTest, AnErrorNoModuleHandlesIsReportedOnRowZeroAndEndsTheProgram) {
  // Forty bytes of 0x03 replace the table made by the fixture, so the error arises only when the
  // keys reach Build estimate.
  fs.set_contents("/data/ES_IDENT.dbf", std::string(40, '\x03'));  // a damaged register
  tc.keys.add({'x', key::kEnter, key::kEnter});
  tc.keys.type("CO");
  tc.keys.add({key::kEnter, key::kEnter, key::kEnter});      // setup
  tc.keys.add({key::kRight, key::kEnter, key::kEnter, 'k'});  // Build estimate
  std::string report;
  std::vector<std::string> hint;
  EXPECT_EQ(run_program(tc.console, clock, fs, "/data", printer, &report, &hint), 1);
  const std::string row0 = tc.console.screen().row_text(0);
  EXPECT_EQ(row0.substr(0, 22), "Proc ESTSTART line 0, ");
  EXPECT_EQ(report.substr(0, 22), "Proc ESTSTART line 0, ");
  EXPECT_NE(report.find("ES_IDENT"), std::string::npos) << report;
  ASSERT_EQ(hint.size(), 3u);
  // The hint has three lines, as for any damaged table; the middle one carries the full path.
  EXPECT_EQ(hint[1], "claimwright-tool salvage /data/ES_IDENT.dbf copies its whole records into a new table,");
}

TEST_F(RunTest, AnsweringNAtTheRetryPromptEndsTheProgram) {
  tc.keys.add({'x', key::kEnter, key::kEsc});  // setup: Esc means Double Floppy; no folder B
  tc.keys.add({key::kEnter, key::kEnter, key::kEnter, 'n'});
  EXPECT_EQ(run_program(tc.console, clock, fs, "/data", printer), 0);
  // The prompt is read from the last screen recorded with the keys, the one on which n was
  // answered.
  const ui::Screen& asked = tc.keys.seen.back();
  EXPECT_EQ(asked.text(0, 0, 10), "open error");
  EXPECT_NE(asked.row_text(0).find("OWNER.MEM (21)"), std::string::npos) << asked.row_text(0);
  EXPECT_EQ(asked.text(0, 65, 12), "Retry? (Y/N)");
}

}  // namespace
}  // namespace cw::app
