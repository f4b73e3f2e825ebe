// The cost of the commit point: a confirmed change to an estimate (a line
// saved: appended with its fields; a line edited: two fields and its key)
// made on the real file system, side by side without and with the commit at
// its end, and the syncs each change costs. The files live in a folder made
// in the given directory (default: the current one, which should be on the
// disk the data lives on; a memory-backed /tmp would show syncs as free).
// Usage: commit_bench [changes] [directory]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/clock.h"
#include "schema/layouts.h"
#include "data/work_areas.h"
#include "tests/support/memory_file_system.h"

using namespace cw::data;

namespace {

using Clock = std::chrono::steady_clock;

void check(const Status& st, const char* what) {
  if (!st.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, st.message().c_str());
    std::exit(1);
  }
}

struct Result {
  double ms_per_change = 0;
  double syncs_per_change = 0;
};

// `changes` confirmed changes on an estimate of 500 lines; with `commit`
// each ends at the commit point.
Result measure(const std::string& folder, int changes, bool commit, bool edit) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  PosixFileSystem posix;
  FaultyFileSystem counting(posix);  // armed never: counts the calls
  DataLocation loc(counting, folder);
  cw::FixedClock clock;
  WorkAreas areas(loc, clock);
  check(ensure_master_tables(areas), "setup");
  check(create_estimate_files(areas, "BENCH"), "setup");
  check(areas.use("BENCH", "BENCH"), "open");
  Table* t = areas.current();
  for (int i = 0; i < 500; ++i) {
    check(t->append_blank(), "fill");
    check(t->replace("PHASE", std::to_string(i % 30)), "fill");
  }
  check(areas.commit(), "fill");
  const int syncs_before = counting.count(FaultyFileSystem::Op::kSync);
  const auto t0 = Clock::now();
  for (int i = 0; i < changes; ++i) {
    if (edit) {
      check(t->go_to(1 + static_cast<uint32_t>(i * 37 % 500)), "edit");
      check(t->replace("PHASE", std::to_string(i % 30)), "edit");
      check(t->replace("NOTES", "edited " + std::to_string(i)), "edit");
    } else {
      check(t->append_blank(), "save");
      check(t->replace("PHASE", std::to_string(i % 30)), "save");
      check(t->replace("COSTCODE", std::to_string(1000 + i % 900)), "save");
      check(t->replace("QTY", 1.5 + i % 7), "save");
      check(t->replace("NOTES", "line " + std::to_string(i)), "save");
    }
    if (commit) check(areas.commit(), "commit");
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  Result r;
  r.ms_per_change = ms / changes;
  r.syncs_per_change = static_cast<double>(counting.count(FaultyFileSystem::Op::kSync) - syncs_before) / changes;
  check(areas.close_all(), "close");
  std::filesystem::remove_all(folder);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int changes = argc > 1 ? std::atoi(argv[1]) : 200;
  const std::string dir = argc > 2 ? argv[2] : ".";
  const std::string folder = dir + "/commit_bench.tmp";
  std::printf("%-24s %14s %14s %8s %14s\n", "confirmed change", "write-through", "with commit", "ratio",
              "syncs/change");
  for (bool edit : {false, true}) {
    const Result plain = measure(folder, changes, false, edit);
    const Result committed = measure(folder, changes, true, edit);
    std::printf("%-24s %11.3f ms %11.3f ms %7.1fx %14.1f\n", edit ? "line edited (key)" : "line saved (append)",
                plain.ms_per_change, committed.ms_per_change, committed.ms_per_change / plain.ms_per_change,
                committed.syncs_per_change);
  }
  return 0;
}
