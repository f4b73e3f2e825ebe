// Times claimwright-tool estimate-pdf on estimates of 1,000, 10,000 and
// 100,000 lines (real files in a temporary folder), each run as its own
// process so that its peak memory (the child's maximum resident set) is
// its own. Beside it, as the floor, the same estimate through
// `claimwright-tool export` to CSV: the lines read in index order with
// their figures and written out, without any typesetting. Linear work
// shows as a constant time per line from one size to the next; bounded
// memory as a peak that stays put while the lines grow a hundredfold.
//
// Usage: estimate_pdf_bench [runs] [folder]
//        estimate_pdf_bench --make FOLDER LINES   (a data folder to look at)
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
#include "schema/layouts.h"
#include "data/record.h"
#include "data/table.h"
#include "data/work_areas.h"

namespace {

using cw::data::Status;
using cw::bench::check;

constexpr const char* kWords[] = {"REMOVE", "REPLACE", "DRYWALL", "HANG", "TAPE", "FLOAT", "PAINT", "TWO",
                                  "COATS", "BASEBOARD", "CARPET", "PAD", "VINYL", "TILE", "DETACH", "RESET",
                                  "CABINET", "DOOR", "TRIM", "SEAL", "PRIME", "CEILING", "WALLS", "HIGH"};
constexpr const char* kTrades[][2] = {{"DR", "DRYWALL"}, {"PT", "PAINTING"}, {"FC", "FLOOR COVERING"},
                                      {"CA", "CABINETRY"}, {"FR", "FINISH CARPENTRY"}, {"EL", "ELECTRICAL"}};

// Words picked by `seed` up to `width` characters.
std::string words(uint32_t seed, size_t width) {
  std::string out;
  for (uint32_t k = 0;; ++k) {
    const std::string w = kWords[(seed * 2654435761u + k * 40503u) % (sizeof kWords / sizeof *kWords)];
    if (out.size() + 1 + w.size() > width) return out;
    out += (out.empty() ? "" : " ") + w;
  }
}

// A data folder with the master tables, six trades, and estimate BENCH of
// `lines` lines in phases of 25 lines: descriptions of 12 to 40
// characters, notes on one line in three, rooms measured.
void make_folder(const std::string& dir, uint32_t lines) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  cw::data::PosixFileSystem fs;
  cw::data::DataLocation location(fs, dir);
  cw::FixedClock clock(cw::Date{2026, 12, 22});
  cw::data::WorkAreas areas(location, clock);
  check(cw::data::ensure_master_tables(areas), "master tables");
  check(areas.use("ES_TRADE", "Es_tradx"), "trades");
  for (const auto& t : kTrades) {
    check(areas.current()->append_blank(), "trades");
    check(areas.current()->replace("TRADE", t[0]), "trades");
    check(areas.current()->replace("TRDESC", t[1]), "trades");
  }
  check(areas.close_all(), "trades");
  check(areas.use("ES_IDENT", "Es_estx"), "register");
  cw::data::Table& reg = *areas.current();
  check(reg.append_blank(), "register");
  check(reg.replace("EST_NO", "BENCH"), "register");
  check(reg.replace("DESCRIPT", "WATER DAMAGE FROM BURST PIPE"), "register");
  check(reg.replace("INSDNAME", "JORDAN AVERY"), "register");
  check(reg.replace("INSDADDRES", "1418 MAPLE AVENUE, SPRINGFIELD"), "register");
  check(reg.replace("INSCOMP", "MUTUAL HOME INSURANCE"), "register");
  check(reg.replace("ADJUSTER", "PAT ADJUSTER"), "register");
  check(reg.replace("INSDATE", cw::Date{2026, 11, 3}), "register");
  check(reg.replace("LOSSDATE", cw::Date{2026, 10, 28}), "register");
  check(reg.replace("OVERHEAD", 10.0), "register");
  check(reg.replace("PROFIT", 10.0), "register");
  check(reg.replace("DEDUCT", 1000.0), "register");
  check(areas.close_all(), "register");
  check(cw::data::create_estimate_files(areas, "BENCH"), "estimate");
  check(areas.use("BENCH", "BENCH"), "estimate");
  cw::data::Table& t = *areas.current();
  std::vector<std::string> records;
  records.reserve(lines);
  for (uint32_t i = 0; i < lines; ++i) {
    auto d = cw::data::RecordDraft::blank(t.layout());
    const uint32_t phase = i / 25;
    char code[12];
    std::snprintf(code, sizeof code, "%04u", i % 25 * 37 + 100);
    check(d.set("PHASE", std::string(1, static_cast<char>('A' + phase / 26 % 26)) +
                             static_cast<char>('A' + phase % 26)),
          "line");
    check(d.set("PHASEDESC", "ROOM " + std::to_string(phase + 1)), "line");
    check(d.set("COSTCODE", code), "line");
    check(d.set("TRADE", kTrades[i % 6][0]), "line");
    check(d.set("DESCRIPT", words(i, 12 + i % 29)), "line");
    check(d.set("LENGTH", 10.0 + phase % 7), "line");
    check(d.set("WIDTH", 8.5 + phase % 5), "line");
    check(d.set("HEIGHT", 8.0), "line");
    check(d.set("QTY", 1.25 + i % 97), "line");
    check(d.set("UNIT", i % 2 ? "SF" : "LF"), "line");
    check(d.set("UNITCOST", 3.35 + i % 13 * 1.07), "line");
    check(d.set("DEPREC", static_cast<double>(i % 30)), "line");
    if (i % 3 == 0) check(d.set("NOTES", words(i * 3 + 1, 30 + i % 36)), "line");
    records.push_back(d.bytes());
  }
  check(t.rewrite(records), "lines");
  check(areas.close_all(), "lines");
}

struct Run {
  double ms;
  long peak_kib;
};

// The tool run once in `dir` as a child process: its wall time and peak
// resident memory.
Run run_tool(const std::string& tool, const std::string& dir, const std::vector<std::string>& args) {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "claimwright-tool failed in %s\n", dir.c_str());
    std::exit(1);
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return Run{ms, usage.ru_maxrss};
}

struct Figures {
  double median, low, high;
  long peak_kib;
};

Figures measure(const std::string& tool, const std::string& dir, const std::vector<std::string>& args, int runs) {
  std::vector<double> ms;
  long peak = 0;
  for (int i = 0; i < runs; ++i) {
    const Run r = run_tool(tool, dir, args);
    ms.push_back(r.ms);
    peak = std::max(peak, r.peak_kib);
  }
  std::sort(ms.begin(), ms.end());
  return Figures{ms[ms.size() / 2], ms.front(), ms.back(), peak};
}

std::string tool_path() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "claimwright-tool").string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--make") {
    make_folder(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    return 0;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string dir = argc > 2 ? argv[2] : (std::filesystem::temp_directory_path() / "cw_pdf_bench").string();
  const std::string tool = tool_path();
  std::printf("claimwright-tool estimate-pdf against export (CSV) of the same estimate; %d runs each,\n"
              "median [lowest, highest], peak resident memory of the process\n",
              runs);
  std::printf("%8s  %-12s %26s %12s %10s %8s\n", "lines", "command", "ms", "us/line", "peak KiB", "PDF KiB");
  for (uint32_t lines : {1000u, 10000u, 100000u}) {
    const std::string folder = dir + "/" + std::to_string(lines);
    make_folder(folder, lines);
    // One run of each first, so that both find the files in the page cache.
    run_tool(tool, folder, {"export", "BENCH", "-o", "bench.csv"});
    run_tool(tool, folder, {"estimate-pdf", "BENCH", "-o", "bench.pdf"});
    const Figures pdf = measure(tool, folder, {"estimate-pdf", "BENCH", "-o", "bench.pdf"}, runs);
    const Figures csv = measure(tool, folder, {"export", "BENCH", "-o", "bench.csv"}, runs);
    const auto pdf_kib = std::filesystem::file_size(folder + "/bench.pdf") / 1024;
    const auto csv_kib = std::filesystem::file_size(folder + "/bench.csv") / 1024;
    for (const auto& [name, f, kib] : {std::tuple{"estimate-pdf", pdf, pdf_kib}, std::tuple{"export csv", csv, csv_kib}}) {
      char spread[64];
      std::snprintf(spread, sizeof spread, "%.1f [%.1f, %.1f]", f.median, f.low, f.high);
      std::printf("%8u  %-12s %26s %12.2f %10ld %8ju\n", lines, name, spread, f.median * 1000 / lines, f.peak_kib,
                  static_cast<uintmax_t>(kib));
    }
    std::filesystem::remove_all(folder);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
