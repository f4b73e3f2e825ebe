#pragma once
// The tool's tests: a data folder on disk made by the data engine as the
// program makes it, the built claimwright-tool run on it, and the
// independent readers (/usr/bin/python3 with csv, json and dbfread;
// pdftotext and pdfinfo) that read its results back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "data/data_location.h"
#include "data/file_system.h"
#include "schema/layouts.h"
#include "data/table.h"
#include "data/work_areas.h"
#include "tests/data/data_test_support.h"
#include "tests/support/estimate_lines.h"
#include "tests/support/file_bytes.h"

namespace cw::tool::fixture {

using data::testing::TempDir;

struct Line {
  std::string phase, phasedesc, costcode;
  double qty, unitcost, deprec;
};

// A data location as the program leaves it after its first start: the
// master tables with their indexes and SAMPLE, in a fresh folder.
class DataFolder {
 public:
  DataFolder() {
    data::fatal_unless_ok(data::ensure_master_tables(areas_), "fixture");
  }
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.path() + "/" + name; }
  data::WorkAreas& areas() { return areas_; }

  void add_code(const std::string& code, const std::string& trade, const std::string& descript,
                const std::string& unit, double unitcost) {
    use("ES_COSTH", "Es_costx");
    data::Table& t = *areas_.current();
    ok(t.append_blank());
    ok(t.replace("COSTCODE", code));
    ok(t.replace("TRADE", trade));
    ok(t.replace("DESCRIPT", descript));
    ok(t.replace("UNIT", unit));
    ok(t.replace("UNITCOST", unitcost));
    ok(areas_.close_all());
  }

  // A register record and the estimate's files with `lines`.
  void add_estimate(const std::string& est_no, double overhead, double profit, double deduct,
                    const std::vector<Line>& lines, const std::string& descript = "WATER DAMAGE") {
    use("ES_IDENT", "Es_estx");
    data::Table& t = *areas_.current();
    ok(t.append_blank());
    ok(t.replace("EST_NO", est_no));
    ok(t.replace("DESCRIPT", descript));
    ok(t.replace("ADJUSTER", "PAT ADJUSTER"));
    ok(t.replace("INSDATE", Date{2026, 11, 3}));
    ok(t.replace("OVERHEAD", overhead));
    ok(t.replace("PROFIT", profit));
    ok(t.replace("DEDUCT", deduct));
    ok(areas_.close_all());
    ok(data::create_estimate_files(areas_, est_no));
    use(est_no, est_no);
    std::vector<testing::TestLine> rows;
    for (const Line& l : lines)
      rows.push_back({.phase = l.phase, .phasedesc = l.phasedesc, .costcode = l.costcode,
                      .descript = "WORK " + l.costcode, .qty = l.qty, .unit = "SF", .unitcost = l.unitcost,
                      .deprec = l.deprec});
    ok(testing::append_lines(*areas_.current(), rows));
    ok(areas_.close_all());
  }

  std::string read(const std::string& name) const {
    return cw::testing::file_bytes(file(name));
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }

 private:
  static void ok(const data::Status& st) { data::fatal_unless_ok(st, "fixture"); }
  void use(const std::string& table, const std::string& index) {
    ok(areas_.select(1));
    ok(areas_.use(table, index));
  }

  TempDir dir_;
  data::PosixFileSystem fs_;
  data::DataLocation location_{fs_, dir_.path()};
  FixedClock clock_{Date{2026, 12, 22}};
  data::WorkAreas areas_{location_, clock_};
};

struct Outcome {
  int status = -1;
  std::string out, err;
};

inline std::string slurp(const std::string& path) { return cw::testing::file_bytes(path); }

inline std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a command line in `cwd`, with standard output and error captured.
inline Outcome run_command(const std::string& cwd, const std::vector<std::string>& argv) {
  static int counter = 0;
  const std::string base = ::testing::TempDir() + "/cw-tool-run-" + std::to_string(::getpid()) + "-" +
                           std::to_string(++counter);
  std::string cmd = "cd " + quoted(cwd) + " &&";
  for (const auto& a : argv) cmd += " " + quoted(a);
  cmd += " >" + quoted(base + ".out") + " 2>" + quoted(base + ".err") + " </dev/null";
  Outcome r;
  const int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(base + ".out");
  r.err = slurp(base + ".err");
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return r;
}

inline std::string tool_binary() { return std::string(CW_BINARY_DIR) + "/claimwright-tool"; }

// claimwright-tool with `args`, started in `cwd`.
inline Outcome run_tool(const std::string& cwd, std::vector<std::string> args) {
  args.insert(args.begin(), tool_binary());
  return run_command(cwd, args);
}

// /usr/bin/python3 running `script` with `args`; its standard output.
inline std::string python(const std::string& cwd, const std::string& script, const std::vector<std::string>& args = {}) {
  const std::string path = cwd + "/check_script.py";
  std::ofstream(path) << script;
  std::vector<std::string> argv{"/usr/bin/python3", path};
  argv.insert(argv.end(), args.begin(), args.end());
  Outcome r = run_command(cwd, argv);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// dbfread's view of the cost code table: one line per record.
inline std::string dbfread_codes(const DataFolder& folder) {
  return python(folder.path(),
                "import dbfread, sys\n"
                "for r in dbfread.DBF(sys.argv[1], encoding='cp437'):\n"
                "    print(r['COSTCODE'], r['TRADE'], r['DESCRIPT'], r['UNIT'], r['UNITCOST'], sep='|')\n",
                {folder.file("ES_COSTH.dbf")});
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) out.push_back(line);
  return out;
}

}  // namespace cw::tool::fixture
