#pragma once
// What the tool's benchmarks share: a failure that ends the run, a
// stopwatch, and a data folder of many registered estimates made fast (one
// estimate of ten lines made through the data engine, its two files copied
// under the other numbers E1, E2, ..., the register written in one step).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "data/record.h"
#include "data/table.h"
#include "data/work_areas.h"
#include "schema/layouts.h"

namespace cw::bench {

inline void check(const data::Status& st, const char* what) {
  if (!st.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, st.message().c_str());
    std::exit(1);
  }
}

inline double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// `line` fills line `i` (0-9) of E0; `entry` the register record of
// estimate `number` (its EST_NO is set already).
inline void make_register_folder(const std::string& dir, uint32_t estimates,
                                 const std::function<void(data::RecordDraft&, uint32_t i)>& line,
                                 const std::function<void(data::RecordDraft&, const std::string& number,
                                                          uint32_t i)>& entry = {}) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  data::PosixFileSystem fs;
  data::DataLocation location(fs, dir);
  FixedClock clock(Date{2026, 12, 22});
  data::WorkAreas areas(location, clock);
  check(data::ensure_master_tables(areas), "master tables");
  check(data::create_estimate_files(areas, "E0"), "estimate");
  check(areas.use("E0", "E0"), "estimate");
  std::vector<std::string> lines;
  for (uint32_t i = 0; i < 10; ++i) {
    auto d = data::RecordDraft::blank(areas.current()->layout());
    line(d, i);
    lines.push_back(d.bytes());
  }
  check(areas.current()->rewrite(lines), "lines");
  check(areas.close_all(), "lines");
  check(areas.use("ES_IDENT", "Es_estx"), "register");
  std::vector<std::string> records;
  for (uint32_t i = 0; i < estimates; ++i) {
    const std::string number = "E" + std::to_string(i);
    auto d = data::RecordDraft::blank(areas.current()->layout());
    check(d.set("EST_NO", number), "register");
    if (entry) entry(d, number, i);
    records.push_back(d.bytes());
    if (i == 0) continue;
    std::filesystem::copy_file(dir + "/E0.dbf", dir + "/" + number + ".dbf");
    std::filesystem::copy_file(dir + "/E0.ntx", dir + "/" + number + ".ntx");
  }
  check(areas.current()->rewrite(records), "register");
  check(areas.close_all(), "register");
}

}  // namespace cw::bench
