// Times claimwright-tool publish into a PostgreSQL server of its own (a
// fresh cluster in a temporary folder, on a Unix socket) for folders of
// 1,000 and 10,000 estimates of 10 lines each: the first publish (every
// estimate new), a publish of the unchanged folder (which should only
// read the folder and compare digests), and one after a single estimate
// changed. Beside them the floor of reading the estimates alone, as the
// publisher reads them, without a database. Medians of 3 runs with their
// spread. Usage: publish_bench [folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "bench/bench_folders.h"
#include "schema/layouts.h"
#include "data/record.h"
#include "data/table.h"
#include "data/work_areas.h"
#include "tests/support/private_postgres.h"
#include "tool/data_session.h"
#include "tool/estimate_export.h"
#include "tool/postgres/postgres_database.h"
#include "tool/publish.h"

namespace {

using Clock = std::chrono::steady_clock;
using cw::data::Status;
using cw::bench::check;
using cw::bench::ms_since;

// A folder of `estimates` registered estimates E0, E1, ... of 10 lines.
void make_folder(const std::string& dir, uint32_t estimates) {
  cw::bench::make_register_folder(
      dir, estimates,
      [](cw::data::RecordDraft& d, uint32_t l) {
        check(d.set("PHASE", std::to_string(l % 3)), "line");
        check(d.set("COSTCODE", std::to_string(1000 + l)), "line");
        check(d.set("DESCRIPT", "WORK"), "line");
        check(d.set("QTY", 1.0 + l % 97), "line");
        check(d.set("UNITCOST", 3.35 + l), "line");
        check(d.set("DEPREC", static_cast<double>(l * 3)), "line");
      },
      [](cw::data::RecordDraft& d, const std::string&, uint32_t i) {
        check(d.set("ADJUSTER", "ADJUSTER " + std::to_string(i % 7)), "register");
        check(d.set("OVERHEAD", 8.0), "register");
      });
}

void expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "publish_bench: %s\n", what);
    std::exit(1);
  }
}

// The floor's sink: takes every line and figure, keeps a count.
struct LineCounter : cw::tool::EstimateSink {
  size_t lines = 0;
  Status begin(const cw::tool::EstimateHead&) override { return Status::Ok(); }
  Status line(const cw::tool::ExportLine&) override {
    ++lines;
    return Status::Ok();
  }
  Status phase(const cw::figures::PhaseRun&) override { return Status::Ok(); }
  Status end(const cw::figures::SummaryFigures&) override { return Status::Ok(); }
};

struct Spread {
  double median, low, high;
};
Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

void print(const char* what, uint32_t estimates, const Spread& s) {
  std::printf("%-34s %6u %9.1f ms  (%.1f-%.1f)  %6.1f us/estimate\n", what, estimates, s.median, s.low, s.high,
              s.median * 1000 / estimates);
}

void measure(const std::string& dir, uint32_t estimates, cw::testing::PrivatePostgres& pg) {
  make_folder(dir, estimates);
  std::unique_ptr<cw::tool::DataSession> session;
  check(cw::tool::DataSession::open(dir, false, &session), "session");
  std::unique_ptr<cw::tool::OfficeDatabase> db;
  check(cw::tool::postgres::connect(pg.target(), &db), "connect");
  int from = 0;
  check(cw::tool::migrate_schema(*db, &from), "schema");
  std::vector<double> floor, first, unchanged, one_changed;
  std::ostringstream progress;
  for (int run = 0; run < 3; ++run) {
    // The floor: every estimate read with its figures, nothing sent.
    auto t0 = Clock::now();
    size_t lines = 0;
    for (uint32_t i = 0; i < estimates; ++i) {
      LineCounter counter;
      check(cw::tool::read_estimate_export(*session, "E" + std::to_string(i), counter), "read");
      lines += counter.lines;
    }
    floor.push_back(ms_since(t0));
    expect(lines == 10u * estimates, "the floor read every line");

    // A folder identity of its own for each size and run.
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%06u%06d", estimates, run);
    cw::tool::PublishReport report;
    t0 = Clock::now();
    check(cw::tool::publish_folder(*session, id, *db, {}, progress, &report), "publish");
    first.push_back(ms_since(t0));
    if (!report.failed.empty()) std::fprintf(stderr, "%s\n", report.failed.front().c_str());
    expect(report.published.size() == estimates, "the first publish wrote every estimate");

    t0 = Clock::now();
    check(cw::tool::publish_folder(*session, id, *db, {}, progress, &report), "publish again");
    unchanged.push_back(ms_since(t0));
    expect(report.unchanged.size() == estimates && report.published.empty(), "the second publish wrote nothing");

    // One line of E1 changes.
    {
      cw::data::PosixFileSystem fs;
      cw::data::DataLocation location(fs, session->data_folder());
      cw::FixedClock clock(cw::Date{2026, 12, 22});
      cw::data::WorkAreas areas(location, clock);
      check(areas.use("E1", "E1"), "change");
      check(areas.current()->replace("QTY", 100.0 + run), "change");
      check(areas.close_all(), "change");
    }
    t0 = Clock::now();
    check(cw::tool::publish_folder(*session, id, *db, {}, progress, &report), "publish one changed");
    one_changed.push_back(ms_since(t0));
    expect(report.published.size() == 1, "the third publish wrote one estimate");
  }
  print("read every estimate (floor)", estimates, spread(floor));
  print("publish, every estimate new", estimates, spread(first));
  print("publish again, nothing changed", estimates, spread(unchanged));
  print("publish again, one estimate changed", estimates, spread(one_changed));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir =
      argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "cw_publish_bench").string();
  cw::testing::PrivatePostgres pg;
  if (!pg.error().empty()) {
    std::fprintf(stderr, "publish_bench: %s\n", pg.error().c_str());
    return 1;
  }
  std::printf("claimwright-tool publish into a private PostgreSQL server; median of 3 runs (low-high)\n");
  measure(dir + "/thousand", 1000, pg);
  measure(dir + "/ten-thousand", 10000, pg);
  std::filesystem::remove_all(dir);
  return 0;
}
