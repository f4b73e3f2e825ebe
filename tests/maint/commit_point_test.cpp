// The commit point in the master-data module: a saved form, a deletion and a
// replicated record are on the disk before the screen returns, that is
// before the module reads its next key. The disk is read as a power cut at
// that moment would leave it (tests/support/crash_file_system.h: nothing
// that was not synced survives).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/clock.h"
#include "data/data_location.h"
#include "schema/layouts.h"
#include "schema/module_params.h"
#include "data/work_areas.h"
#include "maint/master_browse.h"
#include "tests/support/crash_file_system.h"
#include "tests/support/test_console.h"

namespace cw::maint {
namespace {

namespace key = ui::key;

struct CommitPointTest : ::testing::Test {
  data::CrashFileSystem fs;
  data::DataLocation location{fs, "/data"};
  FixedClock clock;
  data::WorkAreas areas{location, clock, nullptr, cw::data::standard_key_expression};
  cw::testing::TestConsole tc;
  ui::ColorScheme colors = ui::ColorScheme::for_display(true);
  ui::EntrySettings entry;
  ui::WaitBoxState waitbox;
  ModuleEnv env{tc.console, clock, areas, colors, entry, waitbox};
  data::ModuleParams params;
  CurrentEstimate estimate;

  CommitPointTest() {
    fs.make_directory("/data");
    EXPECT_TRUE(data::ensure_master_tables(areas).ok());
    EXPECT_TRUE(areas.close_all().ok());
    fs.settle();
    entry.clock = &clock;
  }

  // The codes and descriptions of ES_COSTH, in code order, as the disk
  // holds them now.
  std::vector<std::string> costcodes_on_disk() const {
    data::CrashFileSystem disk;
    disk.set_image(fs.image());
    std::mt19937 rng(1);
    disk.power_cut(data::CrashFileSystem::Survival::kNothing, rng);
    data::DataLocation loc(disk, "/data");
    FixedClock c;
    data::WorkAreas a(loc, c, nullptr, cw::data::standard_key_expression);
    std::vector<std::string> out;
    EXPECT_TRUE(a.use("ES_COSTH", "ES_COSTX").ok());
    EXPECT_TRUE(a.current()
                    ->for_each([&](data::Table& t) {
                      out.push_back(t.text("COSTCODE") + "|" + t.text("DESCRIPT").substr(0, 8));
                      return data::Status::Ok();
                    })
                    .ok());
    return out;
  }

  // Runs the cost-code module on `script`; before its key numbered `at`
  // (from 0) is read, takes what the disk holds.
  std::vector<std::string> run_until(const std::string& script, size_t at) {
    data::set_module_params(data::Module::kCostCodes, {2, 1, 22, 78}, "", params);
    const std::vector<int> keys = cw::testing::parse_keys(script);
    tc.keys.add(keys);
    std::vector<std::string> seen;
    const size_t first = keys_taken_;
    tc.keys.before_key = [&](size_t k) {
      if (k == first + at) seen = costcodes_on_disk();
    };
    run_master_browse(env, params, estimate);
    keys_taken_ += keys.size();
    return seen;
  }
  size_t keys_taken_ = 0;
};

TEST_F(CommitPointTest, SavedFormReplicateAndDeleteAreOnDiskBeforeTheNextKey) {
  // Add 0100 and save it with Ctrl-W: key 16 is the first read after it.
  EXPECT_EQ(run_until("a0100CAPLUMBING{CtrlW}{Esc}", 16), (std::vector<std::string>{"0100|PLUMBING"}));
  // Replicate it (level 6): the copy is there before the next key.
  EXPECT_EQ(run_until("r{Esc}", 1), (std::vector<std::string>{"0100|PLUMBING", "0100|PLUMBING"}));
  // Delete one, confirmed: gone from the disk before the next key.
  EXPECT_EQ(run_until("dy{Esc}", 2), (std::vector<std::string>{"0100|PLUMBING"}));
}

}  // namespace
}  // namespace cw::maint
