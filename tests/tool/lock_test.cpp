// The folder lock: while the program (or another copy of the tool) works
// with a data folder, the tool neither reads nor changes it.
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
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"check"}, {"check", "--repair"}, {"export", "codes"}, {"import-codes", "list.csv"}}) {
      Outcome r = run_tool(folder.path(), args);
      EXPECT_EQ(r.status, 1) << args[0];
      EXPECT_EQ(r.out, "") << args[0];
      EXPECT_NE(r.err.find("another copy of the program is working with the data in"), std::string::npos) << r.err;
    }
    EXPECT_EQ(folder.read("ES_COSTH.dbf"), dbf);
    EXPECT_FALSE(std::filesystem::exists(folder.file("Es_costx.ntx")));
  }
  Outcome r = run_tool(folder.path(), {"import-codes", "list.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace cw::tool
