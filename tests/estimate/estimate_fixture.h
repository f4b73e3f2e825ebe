#pragma once
// The world the estimate screens run in, for tests: an in-memory data
// location with the master tables, estimates and cost codes made through
// the data layer, a console with scripted keys that keeps a copy of the
// screen at every key, and the run state the modules receive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "data/data_location.h"
#include "schema/layouts.h"
#include "tests/support/memory_file_system.h"
#include "schema/module_params.h"
#include "data/work_areas.h"
#include "estimate/carry_over.h"
#include "estimate/line_values.h"
#include "maint/current_estimate.h"
#include "maint/module_env.h"
#include "tests/support/status_assertions.h"
#include "tests/support/test_console.h"

namespace cw::estimate::testing {

struct Code {
  const char* code;
  const char* trade;
  const char* descript;
  const char* unit;
  double unitcost;
};

struct EstimateWorld : ::testing::Test {
  data::MemoryFileSystem mem;
  data::FaultyFileSystem fs{mem};
  data::DataLocation location{fs, "run"};
  FixedClock clock{Date{2026, 12, 23}};
  data::WorkAreas areas{location, clock};
  cw::testing::TestConsole tc;
  ui::ColorScheme colors = ui::ColorScheme::for_display(true);
  ui::EntrySettings entry;
  ui::WaitBoxState waitbox;
  maint::ModuleEnv env{tc.console, clock, areas, colors, entry, waitbox};
  data::ModuleParams params;
  maint::CurrentEstimate current;
  CarryOver carry;

  EstimateWorld() {
    mem.make_directory("run");
    entry.clock = &clock;
    entry.messages = &colors;
    EXPECT_TRUE(data::ensure_master_tables(areas).ok());
  }

  // A register entry with its (empty) line table and index.
  void add_estimate(const std::string& number, const std::string& descript) {
    ASSERT_OK(areas.select(4));
    ASSERT_OK(areas.use("ES_IDENT", "ES_ESTX"));
    ASSERT_OK(areas.current()->append_blank());
    ASSERT_OK(areas.current()->replace("EST_NO", number));
    ASSERT_OK(areas.current()->replace("DESCRIPT", descript));
    ASSERT_OK(areas.close());
    ASSERT_OK(data::create_estimate_files(areas, number));
    ASSERT_OK(areas.select(1));
  }

  void add_codes(const std::vector<Code>& codes) {
    ASSERT_OK(areas.select(4));
    ASSERT_OK(areas.use("ES_COSTH", "ES_COSTX"));
    data::Table& t = *areas.current();
    for (const Code& c : codes) {
      ASSERT_OK(t.append_blank());
      ASSERT_OK(t.replace("COSTCODE", c.code));
      ASSERT_OK(t.replace("TRADE", c.trade));
      ASSERT_OK(t.replace("DESCRIPT", c.descript));
      ASSERT_OK(t.replace("UNIT", c.unit));
      ASSERT_OK(t.replace("UNITCOST", c.unitcost));
    }
    ASSERT_OK(areas.close());
    ASSERT_OK(areas.select(1));
  }

  // Lines written straight into an estimate's table.
  void add_lines(const std::string& number, const std::vector<LineValues>& lines) {
    ASSERT_OK(areas.select(4));
    ASSERT_OK(areas.use(number, number));
    for (const LineValues& l : lines) ASSERT_OK(append_line(*areas.current(), l));
    ASSERT_OK(areas.close());
    ASSERT_OK(areas.select(1));
  }

  // The lines of an estimate in index order, as the data layer reads them.
  std::vector<LineValues> lines_of(const std::string& number) {
    std::vector<LineValues> out;
    data::WorkAreas other(location, clock);
    EXPECT_TRUE(other.use(number, number).ok());
    data::Table* t = other.current();
    if (!t) return out;
    EXPECT_TRUE(t->index()->check_integrity().ok());
    EXPECT_EQ(t->index()->entry_count(), t->record_count());
    EXPECT_TRUE(t->for_each([&](data::Table& tt) {
                   out.push_back(read_line(tt.record()));
                   return data::Status::Ok();
                 }).ok());
    return out;
  }

  // Development -> Build estimate after `number` was picked.
  void set_estimate(const std::string& number, const std::string& descript) {
    current.number = number;
    current.number.resize(8, ' ');
    current.description = descript;
    data::set_module_params(data::Module::kEstimateLines, {2, 0, 22, 79}, current.number, params);
  }

  void keys(std::initializer_list<int> ks) { tc.keys.add(ks); }
  void type(std::string_view text) { tc.keys.type(text); }
  const ui::Screen& screen() const { return tc.console.screen(); }
  // The screen as it was when key k (from 0) was asked for.
  const ui::Screen& seen(size_t k) const { return tc.keys.seen.at(k); }
  // The number (from 0, over the whole test) of the next key queued.
  size_t next_key() const { return tc.keys.seen.size() + tc.keys.pending(); }
};

inline LineValues line(const char* phase, const char* code, double qty, double unitcost, double deprec = 0) {
  LineValues v;
  v.phase = phase;
  v.phase.resize(kPhaseWidth, ' ');
  v.costcode = code;
  v.costcode.resize(kCostcodeWidth, ' ');
  v.qty = qty;
  v.unitcost = unitcost;
  v.deprec = deprec;
  return v;
}

inline std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace cw::estimate::testing
