// The command line: help on every subcommand, usage errors with exit
// status 2 on standard error.
#include <gtest/gtest.h>

#include "tests/tool/tool_fixture.h"

namespace cw::tool {
namespace {

using namespace fixture;

TEST(CommandLine, HelpOnEverySubcommandAndUsageErrors) {
  TempDir dir;
  struct Help {
    std::vector<std::string> args;
    const char* mentions;
  } helps[] = {
      {{"--help"}, "import-codes"},
      {{"check", "--help"}, "--repair"},
      {{"export", "--help"}, "--format"},
      {{"import-codes", "--help"}, "--replace"},
      {{"pdf", "--help"}, "--a4"},
  };
  for (const Help& h : helps) {
    Outcome r = run_tool(dir.path(), h.args);
    EXPECT_EQ(r.status, 0) << h.args[0];
    EXPECT_NE(r.out.find(h.mentions), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
  const std::vector<std::vector<std::string>> wrong = {
      {}, {"frobnicate"}, {"export"}, {"check", "--fix"}, {"pdf"}, {"import-codes", "x.csv", "--merge", "--replace"},
  };
  for (const auto& args : wrong) {
    Outcome r = run_tool(dir.path(), args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "no arguments" : args[0]);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Run with --help"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace cw::tool
