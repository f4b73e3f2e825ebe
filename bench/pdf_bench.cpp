// Times `claimwright-tool pdf` on printed reports of n lines (default
// 1,000,000; the layout of the detail report: a page header, 50 estimate
// lines to the page, a phase heading every 25 lines overprinted by its
// measurements) and reads the peak memory of
// each run. With a second tool (an earlier build, say) the two run in turn,
// round after round on the same file, so that neither has the file warm
// for itself alone; the PDFs of the two are compared by size and page
// count (pdfinfo). The floor is a plain copy of the report through the
// same file system, cat into /dev/null. Usage:
//   pdf_bench [lines] [tool] [other-tool] [rounds]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_stats.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double seconds = 0;
  double peak_mib = 0;
  int status = 0;
};

// Runs argv to the end; its time and its peak resident memory.
Run run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Run r;
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string number(long n, int width) {
  std::string s = std::to_string(n);
  return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(s.size()))), ' ') + s;
}

// The report: what the detail report prints, page after page.
void write_report(const std::string& path, long lines) {
  std::ofstream out(path, std::ios::binary);
  std::string page;
  long line = 0;
  for (int p = 1; line < lines; ++p) {
    page.clear();
    page += "\r\n  ACME ADJUSTERS                                                     CLAIMWRIGHT";
    page += "\r\n  ESTIMATE DETAIL                                             Page " + number(p, 5);
    page += "\r\n" + std::string(80, '-');
    page += "\r\n  Code  Description            Qty Unit   Unit Cost   Replace  Deprec     ACV";
    page += "\r\n" + std::string(80, '-');
    for (int row = 0; row < 50 && line < lines; ++row, ++line) {
      // A phase heading every 25 lines, its long description overprinted
      // by the room's measurements as the detail report prints it.
      if (line % 25 == 0) page += "\r\n01 - KITCHEN AND DINING ROOMS\r" + std::string(27, ' ') + "Length =  12.00";
      page += "\r\n  C" + number(line % 1000, 3) + "  FLOOR TILE \x90TAGE " + number(line % 97, 3) + "   " +
              number(line, 7) + " SQF    3.35  " + number(line * 335 / 100, 9) + "   10.00 " +
              number(line * 301 / 100, 9);
    }
    page += "\r\n\r\nContinued next page..\f\r";
    out << page;
  }
}

using cw::bench::median;

std::string spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f-%.2f", v.front(), v.back());
  return buf;
}

std::string pages_of(const std::string& pdf) {
  const std::string out = pdf + ".info";
  const std::string cmd = "pdfinfo '" + pdf + "' 2>/dev/null | sed -n 's/^Pages: *//p' >'" + out + "'";
  if (std::system(cmd.c_str()) != 0) return "?";
  std::ifstream in(out);
  std::string pages;
  std::getline(in, pages);
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
  std::vector<std::string> tools;
  tools.push_back(argc > 2 ? argv[2] : CW_TOOL_PATH);
  if (argc > 3) tools.push_back(argv[3]);
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;

  const std::string dir = (std::filesystem::temp_directory_path() / ("cw-pdf-bench-" + std::to_string(::getpid())))
                              .string();
  std::filesystem::create_directories(dir);
  const std::string report = dir + "/DETAIL.PRN";
  write_report(report, lines);
  std::printf("report of %ld lines: %.1f MiB\n", lines,
              static_cast<double>(std::filesystem::file_size(report)) / (1024.0 * 1024.0));

  std::vector<std::vector<double>> secs(tools.size() + 1), peaks(tools.size() + 1);
  for (int r = 0; r < rounds; ++r) {
    const Run floor = run({"/bin/sh", "-c", "cat '" + report + "' >/dev/null"});
    secs[0].push_back(floor.seconds);
    peaks[0].push_back(floor.peak_mib);
    for (size_t t = 0; t < tools.size(); ++t) {
      const std::string pdf = dir + "/out" + std::to_string(t) + ".pdf";
      const Run x = run({tools[t], "pdf", report, "-o", pdf});
      if (x.status != 0) {
        std::fprintf(stderr, "%s failed with status %d\n", tools[t].c_str(), x.status);
        return 1;
      }
      secs[t + 1].push_back(x.seconds);
      peaks[t + 1].push_back(x.peak_mib);
    }
  }
  std::printf("%-40s %10s %14s %10s %12s %8s\n", "", "median s", "spread s", "peak MiB", "PDF MiB", "pages");
  std::printf("%-40s %10.3f %14s %10.1f\n", "floor: cat the report", median(secs[0]), spread(secs[0]).c_str(),
              median(peaks[0]));
  for (size_t t = 0; t < tools.size(); ++t) {
    const std::string pdf = dir + "/out" + std::to_string(t) + ".pdf";
    std::printf("%-40s %10.3f %14s %10.1f %12.1f %8s\n", tools[t].c_str(), median(secs[t + 1]),
                spread(secs[t + 1]).c_str(), median(peaks[t + 1]),
                static_cast<double>(std::filesystem::file_size(pdf)) / (1024.0 * 1024.0), pages_of(pdf).c_str());
  }
  std::filesystem::remove_all(dir);
  return 0;
}
