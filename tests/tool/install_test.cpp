// The install rules: both programs and their man pages under the prefix,
// staged under DESTDIR.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tool/tool_fixture.h"

namespace cw::tool {
namespace {

using namespace fixture;

TEST(Install, BothProgramsWithTheirManPagesUnderPrefixAndDestdir) {
  TempDir stage;
  Outcome r = run_command(stage.path(), {"env", "DESTDIR=" + stage.path(), "cmake", "--install", CW_BINARY_DIR,
                                         "--prefix", "/opt/claimwright"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string root = stage.path() + "/opt/claimwright";
  for (const char* f : {"/bin/claimwright", "/bin/claimwright-tool", "/share/man/man1/claimwright.1",
                        "/share/man/man1/claimwright-tool.1"})
    EXPECT_TRUE(std::filesystem::is_regular_file(root + f)) << f << "\n" << r.out;
  // The installed tool runs, and its man page is one man can lay out.
  EXPECT_EQ(run_command(stage.path(), {root + "/bin/claimwright-tool", "--help"}).status, 0);
  Outcome page = run_command(stage.path(), {"man", "-l", "-P", "cat", root + "/share/man/man1/claimwright-tool.1"});
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_NE(page.out.find("import-codes"), std::string::npos);
}

}  // namespace
}  // namespace cw::tool
