// Times claimwright-tool's check and export on estimates of 10,000 and
// 100,000 lines (real files in a temporary folder), side by side, so the
// ratio shows how the cost grows with the data: linear work gives about 10.
// Check is timed whole (every table read, every index walked and compared
// with its table) and export as the estimate read in index order with its
// figures and written as CSV and JSON files. Then check again on folders of
// 1,000 and 10,000 small estimates, where the cost is in the files rather
// than the lines. Usage: tool_bench [lines] [folder]
//
// tool_bench export [lines] [other-tool] times the built claimwright-tool
// exporting one estimate of `lines` lines (default 1,000,000) as CSV, JSON
// and xlsx to files, each run a process of its own whose peak resident
// memory the kernel reports; with `other-tool` (another build of
// claimwright-tool, e.g. main's) the two run alternately on the same
// folder, five rounds, medians with their spread.
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/clock.h"
#include "bench/bench_folders.h"
#include "bench/bench_stats.h"
#include "schema/layouts.h"
#include "data/record.h"
#include "data/table.h"
#include "data/work_areas.h"
#include "tool/data_check.h"
#include "tool/data_session.h"
#include "tool/estimate_export.h"

namespace {

using Clock = std::chrono::steady_clock;
using cw::data::Status;
using cw::bench::check;
using cw::bench::ms_since;

// A data folder with the master tables and one estimate of `lines` lines
// in 40 phases, written in one step and indexed.
void make_folder(const std::string& dir, uint32_t lines) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  cw::data::PosixFileSystem fs;
  cw::data::DataLocation location(fs, dir);
  cw::FixedClock clock(cw::Date{2026, 12, 22});
  cw::data::WorkAreas areas(location, clock);
  check(cw::data::ensure_master_tables(areas), "master tables");
  check(areas.use("ES_IDENT", "Es_estx"), "register");
  cw::data::Table& reg = *areas.current();
  check(reg.append_blank(), "register");
  check(reg.replace("EST_NO", "BENCH"), "register");
  check(reg.replace("OVERHEAD", 8.0), "register");
  check(reg.replace("PROFIT", 5.0), "register");
  check(areas.close_all(), "register");
  check(cw::data::create_estimate_files(areas, "BENCH"), "estimate");
  check(areas.use("BENCH", "BENCH"), "estimate");
  cw::data::Table& t = *areas.current();
  std::vector<std::string> records;
  records.reserve(lines);
  for (uint32_t i = 0; i < lines; ++i) {
    auto d = cw::data::RecordDraft::blank(t.layout());
    char phase[3], code[5];
    std::snprintf(phase, sizeof phase, "%02u", (i * 7u) % 40u);
    std::snprintf(code, sizeof code, "%04u", (i * 7919u) % 10000u);
    check(d.set("PHASE", phase), "line");
    check(d.set("PHASEDESC", "ROOM"), "line");
    check(d.set("COSTCODE", code), "line");
    check(d.set("QTY", 1.0 + i % 97), "line");
    check(d.set("UNITCOST", 3.35 + i % 13), "line");
    check(d.set("DEPREC", static_cast<double>(i % 30)), "line");
    records.push_back(d.bytes());
  }
  check(t.rewrite(records), "lines");
  check(areas.close_all(), "lines");
}

// A data folder of `estimates` registered estimates of 10 lines each.
void make_register(const std::string& dir, uint32_t estimates) {
  cw::bench::make_register_folder(dir, estimates, [](cw::data::RecordDraft& d, uint32_t i) {
    check(d.set("PHASE", std::to_string(i)), "line");
    check(d.set("QTY", 2.5), "line");
  });
}

double check_register(const std::string& dir, uint32_t estimates) {
  make_register(dir, estimates);
  std::unique_ptr<cw::tool::DataSession> session;
  check(cw::tool::DataSession::open(dir, false, &session), "session");
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    auto t0 = Clock::now();
    size_t files = 0;
    cw::tool::CheckObserver observer;
    observer.on_file = [&](const cw::tool::FileVerdict& v) {
      ++files;
      if (!v.whole) std::fprintf(stderr, "%s: %s\n", v.file.c_str(), v.verdict.c_str());
    };
    if (cw::tool::check_data_location(*session, false, observer) != 0) std::exit(1);
    best = std::min(best, ms_since(t0));
    if (files != 10 + 2 * static_cast<size_t>(estimates)) std::exit(1);
  }
  return best;
}

struct Times {
  double check_ms, export_ms;
};

Times measure(const std::string& dir, uint32_t lines) {
  make_folder(dir, lines);
  std::unique_ptr<cw::tool::DataSession> session;
  check(cw::tool::DataSession::open(dir, false, &session), "session");
  Times best{1e30, 1e30};
  for (int run = 0; run < 3; ++run) {
    auto t0 = Clock::now();
    size_t files = 0;
    cw::tool::CheckObserver observer;
    observer.on_file = [&](const cw::tool::FileVerdict& v) {
      ++files;
      if (!v.whole) std::fprintf(stderr, "%s: %s\n", v.file.c_str(), v.verdict.c_str());
    };
    if (cw::tool::check_data_location(*session, false, observer) != 0) std::exit(1);
    best.check_ms = std::min(best.check_ms, ms_since(t0));

    t0 = Clock::now();
    for (const char* name : {"/export.csv", "/export.json"}) {
      check(cw::tool::write_output_stream(dir + name,
                                          [&](cw::tool::OutputStream& out) {
                                            auto w = name[8] == 'c' ? cw::tool::csv_estimate_writer(out)
                                                                    : cw::tool::json_estimate_writer(out);
                                            return cw::tool::read_estimate_export(*session, "BENCH", *w);
                                          }),
            "export");
    }
    best.export_ms = std::min(best.export_ms, ms_since(t0));
    if (std::filesystem::file_size(dir + "/export.csv") < lines) std::exit(1);
  }
  return best;
}

extern "C" char** environ;

struct Run {
  double ms = 0;
  double peak_mib = 0;
  uintmax_t bytes = 0;  // of the file written
};

// One run of `tool` with `args` in `dir`, as a process of its own.
Run run_tool(const std::string& tool, const std::string& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv{tool, "--data", dir};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> ptrs;
  for (auto& a : argv) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, ptrs.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", tool.c_str());
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", tool.c_str());
    std::exit(1);
  }
  return Run{ms_since(t0), static_cast<double>(usage.ru_maxrss) / 1024};
}

using cw::bench::median;

int export_bench(uint32_t lines, const std::string& other) {
  const std::string dir = (std::filesystem::temp_directory_path() / "cw_export_bench").string();
  // The folder is made by a child process: a process started from this one
  // starts with this one's peak memory as its own, so this one stays small.
  const pid_t maker = fork();
  if (maker == 0) {
    make_folder(dir, lines);
    _exit(0);
  }
  int made = 0;
  if (maker < 0 || waitpid(maker, &made, 0) != maker || !WIFEXITED(made) || WEXITSTATUS(made) != 0) return 1;
  char self[4096] = {};
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string tool = len > 0 ? (std::filesystem::path(std::string(self, static_cast<size_t>(len))).parent_path().parent_path() / "claimwright-tool").string() : "claimwright-tool";
  std::vector<std::string> tools{tool};
  if (!other.empty()) tools.push_back(other);
  std::printf("claimwright-tool export of an estimate of %u lines to a file, 5 rounds (tools alternating)\n", lines);
  std::printf("%-6s %-40s %12s %18s %12s %10s\n", "format", "tool", "median ms", "spread ms", "peak MiB", "bytes");
  for (const char* format : {"csv", "json", "xlsx"}) {
    std::vector<std::vector<Run>> runs(tools.size());
    for (int round = 0; round < 5; ++round)
      for (size_t t = 0; t < tools.size(); ++t) {
        if (std::string(format) == "xlsx" && t > 0) continue;  // the other build may have no xlsx
        runs[t].push_back(run_tool(tools[t], dir, {"export", "BENCH", "--format", format, "-o", dir + "/out." + format}));
        runs[t].back().bytes = std::filesystem::file_size(dir + "/out." + format);
      }
    for (size_t t = 0; t < tools.size(); ++t) {
      if (runs[t].empty()) continue;
      std::vector<double> ms, peak;
      for (const Run& r : runs[t]) ms.push_back(r.ms), peak.push_back(r.peak_mib);
      const auto [lo, hi] = std::minmax_element(ms.begin(), ms.end());
      std::printf("%-6s %-40s %12.0f %8.0f - %-7.0f %12.1f %10ju\n", format, tools[t].substr(0, 40).c_str(), median(ms), *lo,
                  *hi, *std::max_element(peak.begin(), peak.end()),
                  runs[t].back().bytes);
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "export")
    return export_bench(argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1000000,
                        argc > 3 ? argv[3] : "");
  const uint32_t n = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;
  const std::string dir = argc > 2 ? argv[2] : (std::filesystem::temp_directory_path() / "cw_tool_bench").string();
  const uint32_t small = n / 10;
  const Times a = measure(dir + "/small", small);
  const Times b = measure(dir + "/large", n);
  std::printf("claimwright-tool on one estimate, best of 3 runs\n");
  std::printf("%-8s %10s %10s %8s\n", "", std::to_string(small).c_str(), std::to_string(n).c_str(), "ratio");
  std::printf("%-8s %8.1f ms %8.1f ms %8.2f\n", "check", a.check_ms, b.check_ms, b.check_ms / a.check_ms);
  std::printf("%-8s %8.1f ms %8.1f ms %8.2f\n", "export", a.export_ms, b.export_ms, b.export_ms / a.export_ms);
  std::printf("per line: check %.2f us, export %.2f us (at %u lines)\n", b.check_ms * 1000 / n,
              b.export_ms * 1000 / n, n);
  const double few = check_register(dir + "/few", 1000), many = check_register(dir + "/many", 10000);
  std::printf("check of a folder of estimates of 10 lines, best of 3 runs\n");
  std::printf("%-8s %10s %10s %8s\n", "", "1000", "10000", "ratio");
  std::printf("%-8s %8.1f ms %8.1f ms %8.2f\n", "check", few, many, many / few);
  std::filesystem::remove_all(dir);
  return 0;
}
