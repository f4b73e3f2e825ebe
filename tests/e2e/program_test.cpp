// The whole program end to end: the built claimwright runs in a
// pseudo-terminal in an empty folder, and what the user sees is read back
// through a terminal emulator.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pty_harness.h"

namespace cw::e2e {
namespace {

const std::string kProgram = std::string(CW_BINARY_DIR) + "/claimwright";

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/claimwright-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void start() {
    PtyOptions options;
    options.working_dir = dir_;
    app_ = std::make_unique<PtyProcess>(kProgram, options);
    ASSERT_TRUE(app_->wait_for_text("Press any key to continue..")) << app_->screen_text();
  }
  PtyProcess& app() { return *app_; }

  // From the title screen through the date dialog.
  void pass_title_and_date() {
    app().send("x");
    ASSERT_TRUE(app().wait_for_text("Enter Today's Date:")) << app().screen_text();
    app().send(Key::kEnter);
  }

  void wait_for_menu_bar() {
    ASSERT_TRUE(app().wait_for_row_text(24, "Enter master data that is accessed and used by all estimate files"))
        << app().screen_text();
  }

  void quit_and_expect_restored() {
    app().send(Key::kEnd);
    ASSERT_TRUE(app().wait_for_row_text(24, "Quit Claimwright Program")) << app().screen_text();
    app().send(Key::kEnter);
    auto status = app().wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(app().terminal_restored());
    EXPECT_TRUE(app().line_modes_restored());
  }

  uintmax_t file_size(const std::string& name) { return std::filesystem::file_size(dir_ + "/" + name); }

  std::string dir_;
  std::unique_ptr<PtyProcess> app_;
};

TEST_F(ProgramTest, FirstStartSetupMenusQuitThenSettingsRestored) {
  start();
  // The title box in box-drawing characters, exploded to its full size.
  EXPECT_EQ(app().cell(1, 3).glyph, "\u2553");   // ╓
  EXPECT_EQ(app().cell(21, 75).glyph, "\u255C");  // ╜
  EXPECT_EQ(app().cell(0, 0).glyph, "\u2592");    // ▒
  EXPECT_NE(app().row_text(2).find(">>>   C L A I M W R I G H T   <<<"), std::string::npos);
  const CellInfo title = app().cell(2, 25);     // bright white on blue
  EXPECT_TRUE(title.bold || title.fg.is_index(15)) << title.fg.index;
  EXPECT_TRUE(title.bg.is_index(4)) << title.bg.index;
  pass_title_and_date();

  ASSERT_TRUE(app().wait_for_text("CLAIMWRIGHT setup")) << app().screen_text();
  ASSERT_TRUE(app().wait_for_text("Hard Disk  or One Floppy"));
  app().send(Key::kEnter);
  ASSERT_TRUE(app().wait_for_row_text(24, "Enter Name of Company (or User)")) << app().screen_text();
  app().send("ACME ADJUSTERS\r");
  ASSERT_TRUE(app().wait_for_row_text(24, "Enter second header line to appear in reports"));
  app().send("MAIN OFFICE\r");
  ASSERT_TRUE(app().wait_for_text("Don't print costcode"));
  app().send(Key::kEnter);
  wait_for_menu_bar();
  EXPECT_NE(app().row_text(21).find("CLAIMWRT"), std::string::npos);

  // Each drop-down opens with its frame and closes with Esc.
  struct Pad {
    const char* first_prompt;
    int frame_col;
  };
  const Pad pads[] = {{"a. Estimate identification", 1},
                      {"a. Build estimate", 11},
                      {"a. Estimate summary", 26},
                      {"a. Setup Claimwright", 37}};
  for (size_t i = 0; i < 4; ++i) {
    if (i > 0) app().send(Key::kRight);
    app().send(Key::kEnter);
    ASSERT_TRUE(app().wait_for_row_text(2, pads[i].first_prompt)) << app().screen_text();
    EXPECT_EQ(app().cell(1, pads[i].frame_col).glyph, "\u2553");
    app().send(Key::kEsc);
    ASSERT_TRUE(app().wait_until([&] { return app().row_text(2).find(pads[i].first_prompt) == std::string::npos; }))
        << app().screen_text();
  }
  quit_and_expect_restored();

  EXPECT_EQ(file_size("OWNER.MEM"), 197u);
  for (const char* f : {"ES_IDENT.dbf", "Es_estx.ntx", "ES_COSTH.dbf", "Es_costx.ntx", "SAMPLE.dbf"})
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/" + f)) << f;

  // The second start finds the settings: no setup dialog.
  start();
  pass_title_and_date();
  wait_for_menu_bar();
  EXPECT_EQ(app().screen_text().find("CLAIMWRIGHT setup"), std::string::npos);
  quit_and_expect_restored();
}

TEST_F(ProgramTest, SigtermRestoresTheTerminal) {
  start();
  app().kill(SIGTERM);
  auto status = app().wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->signaled);
  EXPECT_EQ(status->signal, SIGTERM);
  EXPECT_TRUE(app().terminal_restored());
}

}  // namespace
}  // namespace cw::e2e
