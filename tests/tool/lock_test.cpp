// The folder lock: while the program (or another copy of the tool) works
// with a data folder, the tool never changes it; check and export read what
// it has saved, and say so.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "data/folder_lock.h"
#include "tests/tool/tool_fixture.h"

namespace cw::tool {
namespace {

using namespace fixture;

TEST(FolderLock, NothingIsReadOrChangedWhileTheProgramHoldsTheFolder) {
  DataFolder folder;
  folder.add_code("20", "PL", "SINK", "EA", 245);
  folder.write("list.csv", "30,PL,TAP,EA,12\n");
  std::remove(folder.file("Es_costx.ntx").c_str());  // something for --repair to do
  const std::string dbf = folder.read("ES_COSTH.dbf");
  {
    // What the program takes for its whole run.
    std::unique_ptr<data::FolderLock> program;
    ASSERT_TRUE(data::FolderLock::acquire(folder.path(), &program).ok());
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"check", "--repair"}, {"import-codes", "list.csv"}}) {
      Outcome r = run_tool(folder.path(), args);
      EXPECT_EQ(r.status, 1) << args[0];
      EXPECT_EQ(r.out, "") << args[0];
      EXPECT_NE(r.err.find("another copy of the program is working with the data in"), std::string::npos) << r.err;
    }
    Outcome r = run_tool(folder.path(), {"export", "codes"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "costcode,trade,descript,unit,unitcost\r\n20,PL,SINK,EA,245.00\r\n");
    EXPECT_NE(r.err.find("the folder is in use by the program: exporting what it has saved"), std::string::npos)
        << r.err;
    r = run_tool(folder.path(), {"check"});
    EXPECT_EQ(r.status, 1) << "the index is missing";
    EXPECT_NE(r.out.find("ES_COSTH.dbf: ok (1 record)\nEs_costx.ntx: missing\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("the folder is in use by the program: checking what it has saved"), std::string::npos)
        << r.err;
    EXPECT_EQ(folder.read("ES_COSTH.dbf"), dbf);
    EXPECT_FALSE(std::filesystem::exists(folder.file("Es_costx.ntx")));
  }
  Outcome r = run_tool(folder.path(), {"import-codes", "list.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// Read without the lock, a record that is not whole (here: a number field
// holding letters, as no write of the program leaves it) is read again, and
// then reported with its record number instead of exported.
TEST(FolderLock, AFolderInUseIsReadRecordByRecordChecked) {
  DataFolder folder;
  folder.add_estimate("E1", 0, 0, 0, {{"02", "HALL", "1", 1, 2, 0}, {"01", "KITCHEN", "2", 3, 4, 0}});
  std::unique_ptr<data::FolderLock> program;
  ASSERT_TRUE(data::FolderLock::acquire(folder.path(), &program).ok());
  Outcome r = run_tool(folder.path(), {"export", "E1"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string phases;
  for (const auto& l : lines_of(r.out))
    if (l.rfind("line,", 0) == 0) phases += l.substr(7, 3);
  EXPECT_EQ(phases, "01,02,") << "key order, from the records";

  std::string dbf = folder.read("E1.dbf");
  const size_t qty = dbf.find("KITCHEN") + 24 + 4 + 2 + 40 + 7 * 3 + 1;  // PHASEDESC to COMPUTE passed
  dbf.replace(qty, 8, "  XX.XX ");
  folder.write("E1.dbf", dbf);
  r = run_tool(folder.path(), {"export", "E1", "-o", "e1.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("E1.dbf: record 2 is damaged"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(folder.file("e1.csv")));
}

// The program at work: another process holds the lock and, for as long as
// the test reads, rewrites the first line in place between two versions
// that differ in every amount and text, and appends a line now and then,
// each change committed. Every export made meanwhile is whole: each line
// is one version or the other, never a record read half rewritten, and no
// export has fewer lines than the one before. (Whether a read ever lands
// inside a rewrite is the kernel's timing; the path that reads a record
// again is driven by the damaged record above.)
TEST(FolderLock, ExportsWhileAnotherProcessRewritesAndAppendsAreWhole) {
  DataFolder folder;
  folder.add_estimate("E2", 0, 0, 0, {{"01", "KITCHEN", "1", 11.11, 1.11, 11}});
  const std::string stop = folder.file("stop");
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    std::unique_ptr<data::FolderLock> lock;
    if (!data::FolderLock::acquire(folder.path(), &lock).ok()) _exit(2);
    data::WorkAreas& areas = folder.areas();
    if (!areas.use("E2", "E2").ok()) _exit(3);
    data::Table& t = *areas.current();
    for (int i = 0; !std::filesystem::exists(stop) && i < 200000; ++i) {
      const bool b = i % 2 == 1;
      if (!t.go_to(1).ok()) _exit(4);
      data::RecordDraft d(t.layout(), t.record().bytes());
      if (!d.set("QTY", b ? 22.22 : 11.11).ok() || !d.set("UNITCOST", b ? 2.22 : 1.11).ok() ||
          !d.set("DEPREC", b ? 22.0 : 11.0).ok() || !d.set("NOTES", std::string(60, b ? 'B' : 'A')).ok() ||
          !t.replace_from(d.record()).ok() || !t.commit().ok())
        _exit(5);
      if (i % 50 == 0) {
        data::RecordDraft line = data::RecordDraft::blank(t.layout());
        if (!line.set("PHASE", "02").ok() || !line.set("QTY", 1.0).ok() || !t.append_copy(line.record()).ok() ||
            !t.commit().ok())
          _exit(6);
      }
    }
    _exit(areas.close_all().ok() ? 0 : 7);
  }
  size_t last_lines = 0;
  for (int round = 0; round < 12; ++round) {
    Outcome r = run_tool(folder.path(), {"export", "E2", "--format", "json", "-o", "e2.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string seen = python(folder.path(),
                                    "import json, sys\n"
                                    "d = json.load(open(sys.argv[1]))\n"
                                    "first = [l for l in d['lines'] if l['phase'] == '01']\n"
                                    "assert len(first) == 1, first\n"
                                    "l = first[0]\n"
                                    "a = (l['qty'], l['unitcost'], l['deprec'], l['notes'], l['replacement'])\n"
                                    "ok = a in ((11.11, 1.11, 11, 'A' * 60, 12.33), (22.22, 2.22, 22, 'B' * 60, 49.33))\n"
                                    "print('whole' if ok else 'torn %r' % (a,), len(d['lines']))\n",
                                    {"e2.json"});
    EXPECT_EQ(seen.substr(0, 6), "whole ") << seen;
    const size_t lines = std::stoul(seen.substr(seen.find(' ') + 1));
    EXPECT_GE(lines, last_lines);
    last_lines = lines;
  }
  folder.write("stop", "");
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer ended with " << status;
  EXPECT_GT(last_lines, 1u) << "the writer appended while the exports ran";
}

}  // namespace
}  // namespace cw::tool
