// Times the two estimate reports over estimates of n and 10 x n lines in a
// real folder (default n = 10,000), printed to a device that only counts
// the bytes, and the detail report also to a text file as the user prints
// it (written beside the file in the data folder, synced and renamed), and
// reads the peak memory of the process after each run. A report reads its
// lines once and keeps no more than one page of output, so the ratio of the
// times should be near 10 and the peak should not grow with the estimate.
// Each run is made `rounds` times (default 3), the reports taking turns;
// the figure is the median with the spread (max - min) / median. The text
// file must hold exactly the bytes the counting device was given.
// With REPORT_BENCH_KEEP set, the first text file of the large estimate is
// kept under that name, to compare one build's bytes with another's.
// Usage: report_bench [n] [directory] [rounds]
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/clock.h"
#include "bench/bench_stats.h"
#include "data/data_location.h"
#include "data/file_system.h"
#include "schema/layouts.h"
#include "data/record.h"
#include "data/work_areas.h"
#include "maint/current_estimate.h"
#include "maint/module_env.h"
#include "reports/estimate_reports.h"
#include "reports/print_channel.h"
#include "tests/support/test_console.h"
#include "ui/keys.h"

namespace {

using Clock = std::chrono::steady_clock;

void check(const cw::data::Status& st, const char* what) {
  if (!st.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, st.message().c_str());
    std::exit(1);
  }
}

// A printer that keeps nothing but the count of bytes it was given.
class CountingDevice final : public cw::reports::PrintDevice {
 public:
  bool is_ready() override { return true; }
  cw::data::Status begin() override { return cw::data::Status::Ok(); }
  cw::data::Status write(std::string_view bytes) override {
    bytes_ += bytes.size();
    return cw::data::Status::Ok();
  }
  cw::data::Status finish() override { return cw::data::Status::Ok(); }
  void discard() override {}
  uint64_t bytes_ = 0;
};

long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void make_estimate(cw::data::WorkAreas& areas, const std::string& name, long lines) {
  check(cw::data::create_estimate_files(areas, name), "create");
  check(areas.select(6), "select");
  check(areas.use(name, name), "use");
  cw::data::Table& t = *areas.current();
  for (long i = 0; i < lines; ++i) {
    auto draft = cw::data::RecordDraft::blank(t.layout());
    char phase[3], code[5];
    std::snprintf(phase, sizeof phase, "%02ld", (i / 40) % 100);
    std::snprintf(code, sizeof code, "%04ld", i % 10000);
    check(draft.set("PHASE", phase), "set");
    check(draft.set("PHASEDESC", "ROOM"), "set");
    check(draft.set("COSTCODE", code), "set");
    check(draft.set("DESCRIPT", "A LINE OF THE ESTIMATE"), "set");
    check(draft.set("QTY", 1.0 + static_cast<double>(i % 7)), "set");
    check(draft.set("UNIT", "EA"), "set");
    check(draft.set("UNITCOST", 3.35), "set");
    check(draft.set("DEPREC", 10.0), "set");
    check(draft.set("LENGTH", 12.0), "set");
    check(t.append_copy(draft.record()), "append");
  }
  check(areas.close_all(), "close");
}

}  // namespace

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
  std::string dir = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  dir += "/report_bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  cw::data::PosixFileSystem fs;
  cw::data::DataLocation location(fs, dir);
  cw::FixedClock clock(cw::Date{2026, 12, 22});
  cw::data::WorkAreas areas(location, clock);
  check(cw::data::ensure_master_tables(areas), "master tables");
  const auto t_setup = Clock::now();
  make_estimate(areas, "SMALL", n);
  make_estimate(areas, "LARGE", 10 * n);
  std::printf("Estimate reports: %ld and %ld lines (set-up %.1f s, not measured)\n", n, 10 * n,
              std::chrono::duration<double>(Clock::now() - t_setup).count());

  cw::testing::TestConsole tc;
  cw::ui::ColorScheme colors = cw::ui::ColorScheme::for_display(true);
  cw::ui::EntrySettings entry;
  cw::ui::WaitBoxState waitbox;
  cw::maint::ModuleEnv env{tc.console, clock, areas, colors, entry, waitbox};
  cw::data::Settings settings;
  cw::reports::ReportState state;
  state.today = cw::Date{2026, 12, 22};
  CountingDevice device;
  cw::reports::PrintChannel channel(tc.console, device);
  cw::reports::ReportContext ctx{env, settings, state, channel};

  std::printf("%-13s %-8s %9s %6s %12s %10s %14s\n", "report", "lines", "median ms", "sprd", "bytes", "ns/line",
              "peak RSS KiB");
  using Report = void (*)(cw::reports::ReportContext&, const cw::maint::CurrentEstimate&);
  struct Run {
    const char* name;
    Report report;
    bool to_file;
  };
  const Run runs[] = {{"summary", &cw::reports::print_estimate_summary, false},
                      {"detail", &cw::reports::print_estimate_detail, false},
                      {"detail file", &cw::reports::print_estimate_detail, true}};
  const std::string file = dir + "/BENCH.PRN";
  const char* estimates[] = {"SMALL", "LARGE"};
  // ms[run][estimate][round]
  std::vector<double> ms[3][2];
  uint64_t bytes[3][2] = {};
  long peak[3][2] = {};
  for (int round = 0; round < rounds; ++round) {
    for (int e = 0; e < 2; ++e) {
      for (int k = 0; k < 3; ++k) {
        const Run& r = runs[k];
        device.bytes_ = 0;
        if (r.to_file) {
          tc.keys.add('2');
          tc.keys.type("BENCH");
          tc.keys.add(cw::ui::key::kEnter);
        } else {
          tc.keys.add('1');
        }
        cw::maint::CurrentEstimate estimate{estimates[e], ""};
        const auto t0 = Clock::now();
        r.report(ctx, estimate);
        ms[k][e].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        uint64_t got = device.bytes_;
        if (r.to_file) {
          got = std::filesystem::file_size(file);
          const char* keep = std::getenv("REPORT_BENCH_KEEP");
          if (keep && round == 0 && e == 1)
            std::filesystem::rename(file, keep);
          else
            std::filesystem::remove(file);
        }
        if (bytes[k][e] == 0) bytes[k][e] = got;
        // The file holds what the printer gets; every round prints the same.
        const uint64_t want = r.to_file ? bytes[1][e] : bytes[k][e];
        if (got != want || (r.to_file && want == 0)) {
          std::fprintf(stderr, "%s of %s: %llu bytes, expected %llu\n", r.name, estimates[e],
                       static_cast<unsigned long long>(got), static_cast<unsigned long long>(want));
          return 1;
        }
        peak[k][e] = peak_kib();
      }
    }
  }
  for (int k = 0; k < 3; ++k) {
    double median[2];
    for (int e = 0; e < 2; ++e) {
      std::vector<double> v = ms[k][e];
      std::sort(v.begin(), v.end());
      median[e] = cw::bench::median(v);
      const long lines = e == 0 ? n : 10 * n;
      std::printf("%-13s %-8ld %9.1f %5.0f%% %12llu %10.1f %14ld\n", runs[k].name, lines, median[e],
                  100.0 * (v.back() - v.front()) / median[e], static_cast<unsigned long long>(bytes[k][e]),
                  median[e] * 1e6 / static_cast<double>(lines), peak[k][e]);
    }
    std::printf("%-13s time ratio %ld lines / %ld lines: %.2f (linear: 10)\n", runs[k].name, 10 * n, n,
                median[1] / median[0]);
  }
  std::printf("rounds: %d\n", rounds);
  std::filesystem::remove_all(dir);
  return 0;
}
