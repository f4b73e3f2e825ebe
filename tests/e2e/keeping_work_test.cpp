// Keeping the work, with the built programs. A backup is taken under the
// program's folder lock: while the program runs in a pseudo-terminal on its
// folder, claimwright-tool backup is refused and writes nothing; once the
// program has ended, the backup is taken and restores to the folder's
// files. An error on a damaged table ends the program with its row-0
// report, and once the terminal is back its standard error names the file
// and what can help.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "first_start.h"
#include "pty_harness.h"
#include "tests/support/file_bytes.h"

namespace cw::e2e {
namespace {

namespace fs = std::filesystem;
const std::string kProgram = std::string(CW_BINARY_DIR) + "/claimwright";
const std::string kTool = std::string(CW_BINARY_DIR) + "/claimwright-tool";

int run_tool(const std::string& dir, const std::string& args, std::string* err) {
  const std::string err_file = dir + ".err";
  const int raw = std::system(("cd '" + dir + "' && '" + kTool + "' " + args + " >/dev/null 2>'" + err_file + "'").c_str());
  *err = cw::testing::file_bytes(err_file);
  fs::remove(err_file);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::map<std::string, std::string> files_of(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().filename().string()] = cw::testing::file_bytes(e.path().string());
  return out;
}

TEST(BackupLock, RefusedWhileTheProgramHasTheFolderOpenTakenAfter) {
  char tmpl[] = "/tmp/claimwright-backup-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = fs::canonical(tmpl).string();
  PtyOptions options;
  options.working_dir = dir;
  {
    PtyProcess app(kProgram, options);
    ASSERT_TRUE(first_start(app, {}));
    std::string err;
    EXPECT_EQ(run_tool(dir, "backup", &err), 1);
    EXPECT_NE(err.find("another copy of the program is working with the data in " + dir), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir + "/backups")) << "a refused backup writes nothing";
    app.kill(SIGTERM);
    ASSERT_TRUE(app.wait_exit().has_value());
  }
  const auto data = files_of(dir);
  ASSERT_TRUE(data.count("OWNER.MEM") && data.count("ES_IDENT.dbf")) << "the first start wrote its files";
  std::string err;
  ASSERT_EQ(run_tool(dir, "backup -o '" + dir + ".tar.zst'", &err), 0) << err;
  ASSERT_EQ(run_tool(dir, "restore '" + dir + ".tar.zst' --data '" + dir + "-restored'", &err), 0) << err;
  EXPECT_EQ(files_of(dir + "-restored"), data);
  for (const std::string& p : {dir, dir + "-restored", dir + ".tar.zst"}) fs::remove_all(p);
}

TEST(FatalDataError, StandardErrorNamesTheFileAndTheCommandThatHelps) {
  char tmpl[] = "/tmp/claimwright-fatal-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = fs::canonical(tmpl).string();
  PtyOptions options;
  options.working_dir = dir;
  {
    PtyProcess app(kProgram, options);
    ASSERT_TRUE(first_start(app, {}));
    app.send(Key::kEsc);  // leaves the Basics menu; the menu bar stays
    app.kill(SIGTERM);
    ASSERT_TRUE(app.wait_exit().has_value());
  }
  {
    std::ofstream(dir + "/ES_IDENT.dbf", std::ios::binary | std::ios::trunc) << std::string(40, '\x03');
    PtyProcess app(kProgram, options);
    ASSERT_TRUE(app.wait_for_text("Press any key to continue..")) << app.screen_text();
    app.send("x");
    ASSERT_TRUE(app.wait_for_text("Enter Today's Date:")) << app.screen_text();
    app.send(Key::kEnter);
    ASSERT_TRUE(app.wait_for_row_text(24, "Enter master data")) << app.screen_text();
    app.send(Key::kRight);
    app.send(Key::kEnter);
    ASSERT_TRUE(app.wait_for_text("a. Build estimate")) << app.screen_text();
    app.send(Key::kEnter);  // Development -> Build estimate reads the register
    ASSERT_TRUE(app.wait_for_row_text(0, "Proc ESTSTART line 0, ES_IDENT.dbf: ")) << app.screen_text();
    app.send("k");
    const auto status = app.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 1);
    app.pump(std::chrono::milliseconds(100));
    const std::string screen = app.screen_text();
    EXPECT_NE(screen.find("claimwright: Proc ESTSTART line 0, ES_IDENT.dbf: "), std::string::npos) << screen;
    EXPECT_NE(screen.find("claimwright: claimwright-tool salvage ES_IDENT.dbf copies its whole records"),
              std::string::npos)
        << screen;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace cw::e2e
