// The lean first start: what `make run` installs and configures is what the
// two programs need, without the tools of the tests, fuzzers, benchmarks
// and package.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/tool/tool_fixture.h"

namespace cw::tool {
namespace {

using namespace fixture;

std::vector<std::string> package_list(const std::string& which) {
  Outcome r = run_command(CW_SOURCE_DIR, {"bash", "scripts/bootstrap.sh", "--list", which});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  std::istringstream in(r.out);
  for (std::string name; in >> name;) names.push_back(name);
  return names;
}

TEST(Bootstrap, TheRunListIsASubsetOfTheTestListWithoutTheTestTools) {
  const std::vector<std::string> run = package_list("run");
  const std::vector<std::string> all = package_list("test");
  ASSERT_FALSE(run.empty());
  for (const std::string& p : run) EXPECT_NE(std::find(all.begin(), all.end(), p), all.end()) << p;
  EXPECT_LT(run.size(), all.size());
  for (const char* tool : {"libgtest-dev", "libvterm-dev", "poppler-utils", "cups", "python3-dbfread", "python3-dbf",
                           "gdal-bin", "tmux", "libsqlite3-dev", "libshp-dev", "lintian", "man-db"})
    EXPECT_EQ(std::find(run.begin(), run.end(), tool), run.end()) << tool << " is a test tool";
  for (const char* needed : {"g++", "cmake", "libcups2-dev", "libcairo2-dev", "fonts-dejavu-core", "libcli11-dev"})
    EXPECT_NE(std::find(run.begin(), run.end(), needed), run.end()) << needed;

  // The build `make run` configures looks for no test library at all.
  TempDir dir;
  Outcome r = run_command(dir.path(), {"cmake", "-S", CW_SOURCE_DIR, "-B", dir.path(), "-DCW_TESTS=OFF"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string cache = slurp(dir.path() + "/CMakeCache.txt");
  for (const char* test_only : {"GTest", "VTERM_LIB", "SQLITE3", "SHAPELIB"})
    EXPECT_EQ(cache.find(test_only), std::string::npos) << test_only;
  EXPECT_NE(cache.find("CW_TESTS:BOOL=OFF"), std::string::npos);
}

}  // namespace
}  // namespace cw::tool
