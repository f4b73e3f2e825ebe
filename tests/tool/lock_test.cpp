// The folder lock: while the program (or another copy of the tool) works
// with a data folder, the tool never changes it; check and export read what
// it has saved, and say so.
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

}  // namespace
}  // namespace cw::tool
