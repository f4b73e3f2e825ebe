// The install rules: both programs and their man pages under the prefix,
// staged under DESTDIR; and the Debian package made from them.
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
  for (const char* f : {"/bin/claimwright", "/bin/claimwright-tool", "/share/man/man1/claimwright.1.gz",
                        "/share/man/man1/claimwright-tool.1.gz"})
    EXPECT_TRUE(std::filesystem::is_regular_file(root + f)) << f << "\n" << r.out;
  // The installed tool runs, and its man page is one man can lay out.
  EXPECT_EQ(run_command(stage.path(), {root + "/bin/claimwright-tool", "--help"}).status, 0);
  Outcome page = run_command(stage.path(), {"man", "-l", "-P", "cat", root + "/share/man/man1/claimwright-tool.1.gz"});
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_NE(page.out.find("import-codes"), std::string::npos);
}

// The package of the built programs: lintian finds no error in it, it holds
// the two programs stripped and their man pages, declares the libraries
// they link, and unpacked into a scratch root both programs run there.
TEST(Package, ADebianPackageThatLintianPassesAndThatRunsUnpacked) {
  TempDir dir;
  Outcome made = run_command(dir.path(), {"cpack", "-G", "DEB", "-B", dir.path(), "--config",
                                          std::string(CW_BINARY_DIR) + "/CPackConfig.cmake"});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  std::string deb;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().extension() == ".deb") deb = e.path().string();
  ASSERT_NE(deb, "") << made.out;

  Outcome contents = run_command(dir.path(), {"dpkg-deb", "--contents", deb});
  ASSERT_EQ(contents.status, 0) << contents.err;
  for (const char* f : {"./usr/bin/claimwright", "./usr/bin/claimwright-tool", "./usr/share/man/man1/claimwright.1.gz",
                        "./usr/share/man/man1/claimwright-tool.1.gz", "./usr/share/doc/claimwright/copyright"})
    EXPECT_NE(contents.out.find(std::string(f) + "\n"), std::string::npos) << f << "\n" << contents.out;
  Outcome depends = run_command(dir.path(), {"dpkg-deb", "--field", deb, "Depends"});
  for (const char* p : {"libcups2", "libcairo2", "libncursesw6", "fonts-dejavu-core"})
    EXPECT_NE(depends.out.find(p), std::string::npos) << depends.out;

  Outcome lint = run_command(dir.path(), {"lintian", "--fail-on", "error", deb});
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;

  const std::string root = dir.path() + "/root";
  ASSERT_EQ(run_command(dir.path(), {"dpkg", "-x", deb, root}).status, 0);
  for (const char* program : {"claimwright", "claimwright-tool"}) {
    Outcome v = run_command(dir.path(), {root + "/usr/bin/" + program, "--version"});
    EXPECT_EQ(v.status, 0) << program << v.err;
    EXPECT_EQ(v.out.rfind(std::string(program) + " ", 0), 0u) << v.out;
    // Stripped: no symbol table left.
    Outcome sections = run_command(dir.path(), {"readelf", "-S", root + "/usr/bin/" + program});
    EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << program;
  }
  Outcome page = run_command(dir.path(), {"man", "-l", "-P", "cat", root + "/usr/share/man/man1/claimwright.1.gz"});
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_NE(page.out.find("claimwright-print"), std::string::npos);
}

}  // namespace
}  // namespace cw::tool
