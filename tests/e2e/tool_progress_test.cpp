// claimwright-tool check on a terminal: a progress bar that steps aside
// for each line, and is gone when the check ends.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/clock.h"
#include "data/data_location.h"
#include "data/file_system.h"
#include "schema/layouts.h"
#include "data/work_areas.h"
#include "pty_harness.h"

namespace cw::e2e {
namespace {

// Builds a folder with master tables and three estimates, runs the tool's check on it in a
// pseudo-terminal and looks at the result twice. The raw output must hold the full progress bar,
// since it is gone from the final screen; the screen must hold the result lines without it.
TEST(ToolOnATerminal, CheckDrawsAProgressBarBetweenItsLines) {
  char tmpl[] = "/tmp/claimwright-tool-pty-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  {
    // The inner block ends the table objects before the tool opens the same files.
    data::PosixFileSystem fs;
    data::DataLocation location(fs, dir);
    FixedClock clock(Date{2026, 12, 22});
    data::WorkAreas areas(location, clock);
    ASSERT_TRUE(data::ensure_master_tables(areas).ok());
    for (const char* est : {"00001", "00002", "00003"}) {
      ASSERT_TRUE(areas.use("ES_IDENT", "Es_estx").ok());
      ASSERT_TRUE(areas.current()->append_blank().ok());
      ASSERT_TRUE(areas.current()->replace("EST_NO", est).ok());
      // Closed in every round, so create_estimate_files() starts with no table in use.
      ASSERT_TRUE(areas.close_all().ok());
      ASSERT_TRUE(data::create_estimate_files(areas, est).ok());
    }
  }
  PtyOptions options;
  options.working_dir = dir;
  options.args = {"check"};
  PtyProcess tool(std::string(CW_BINARY_DIR) + "/claimwright-tool", options);
  auto status = tool.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0) << tool.screen_text();
  // settings, four master tables, SAMPLE, three estimates: 9 steps.
  EXPECT_NE(tool.raw_output().find("] 9/9 files"), std::string::npos) << tool.raw_output();
  EXPECT_FALSE(tool.screen_contains("files")) << "the bar is cleared at the end\n" << tool.screen_text();
  EXPECT_TRUE(tool.screen_contains("00003.ntx: ok")) << tool.screen_text();
  // Only the tables were created here, so the settings file is missing, yet the exit code stays 0.
  EXPECT_EQ(tool.row_text(0), "OWNER.MEM: not there yet: the program asks for the settings when it next starts");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace cw::e2e
