// Times the two estimate reports over estimates of n and 10 x n lines in a
// real folder (default n = 10,000), printed to a device that only counts
// the bytes, and reads the peak memory of the process after each run.
// A report reads its lines once and keeps no more than one page of output,
// so the ratio of the times should be near 10 and the peak should not grow
// with the estimate. Usage: report_bench [n] [directory]
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/clock.h"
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

  std::printf("%-8s %-6s %9s %12s %12s %14s\n", "report", "lines", "ms", "bytes", "ns/line", "peak RSS KiB");
  using Report = void (*)(cw::reports::ReportContext&, const cw::maint::CurrentEstimate&);
  const struct {
    const char* name;
    Report run;
  } reports[] = {{"summary", &cw::reports::print_estimate_summary}, {"detail", &cw::reports::print_estimate_detail}};
  for (const auto& r : reports) {
    double ms[2] = {0, 0};
    int k = 0;
    for (const char* est : {"SMALL", "LARGE"}) {
      const long lines = k == 0 ? n : 10 * n;
      device.bytes_ = 0;
      tc.keys.add('1');
      cw::maint::CurrentEstimate estimate{est, ""};
      const auto t0 = Clock::now();
      r.run(ctx, estimate);
      ms[k] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      std::printf("%-8s %-6ld %9.1f %12llu %12.1f %14ld\n", r.name, lines, ms[k],
                  static_cast<unsigned long long>(device.bytes_), ms[k] * 1e6 / static_cast<double>(lines),
                  peak_kib());
      ++k;
    }
    std::printf("%-8s time ratio %ld lines / %ld lines: %.2f (linear: 10)\n", r.name, 10 * n, n, ms[1] / ms[0]);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
