// The command line: help on every subcommand, usage errors with exit
// status 2 on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/tool/tool_fixture.h"

namespace cw::tool {
namespace {

using namespace fixture;

// Runs the built programs in a temporary folder and judges each run by exit status, standard
// output and standard error separately. The first test drives the tool with two tables of argument
// lists, one answered on standard output with status 0, the other refused on standard error with
// status 2 and nothing on standard output. The second puts the program and the tool through the
// same version check, then tries the program's own help and refusals.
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
  // Besides missing and unknown words, the last entry has all it needs but asks for two options
  // that exclude each other. No x.csv is created here, so status 2 must come from the options.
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

// Both programs answer --version and the program --help, without touching
// the folder they are started in; any other argument of the program stays a
// usage error.
TEST(CommandLine, VersionAndHelpOfBothPrograms) {
  TempDir dir;
  const std::string program = std::string(CW_BINARY_DIR) + "/claimwright";
  const std::regex version("claimwright(-tool)? [0-9]+\\.[0-9]+\\.[0-9]+\n");
  for (const std::string& binary : {program, tool_binary()}) {
    Outcome r = run_command(dir.path(), {binary, "--version"});
    EXPECT_EQ(r.status, 0) << binary;
    EXPECT_TRUE(std::regex_match(r.out, version)) << r.out;
    // The pattern accepts either name from either binary; this ties the word before the first
    // space to the file that was run.
    EXPECT_EQ(r.out.substr(0, r.out.find(' ')), std::filesystem::path(binary).filename().string());
    EXPECT_EQ(r.err, "");
  }
  Outcome help = run_command(dir.path(), {program, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: claimwright\n"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("takes no arguments and keeps its data in the folder it is started in"), std::string::npos)
      << help.out;
  // Options match exactly and alone: two valid ones together, a short form and a different case
  // are all refused.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--bogus"}, {"data"}, {"--version", "--help"}, {"-h"}, {"--Version"}}) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome r = run_command(dir.path(), argv);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("takes no arguments"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing written in the start folder";
}

}  // namespace
}  // namespace cw::tool
