// Field entry and the table browser on the real terminal: a form filled in
// and saved with Ctrl-W, and a browse over an indexed table paged through,
// as the user sees them.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pty_harness.h"

namespace cw::e2e {
namespace {

// Each test runs the demo in a fresh temporary folder, in form or browse mode, and alternates
// between sending keys and waiting for the screen to show their effect. start() has to come before
// anything that uses app_, and finish() after the last key, since it waits for the exit; a saved
// file is looked at only then.
const std::string kDemo = std::string(CW_BINARY_DIR) + "/tests/cw_entry_demo";

class EntryBrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/claimwright-entry-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A second call in one test replaces app_, so references to the earlier process must not be used
  // afterwards. A failed assertion here returns from this helper only.
  void start(const std::string& mode, const std::string& ready) {
    PtyOptions options;
    options.args = {mode};
    options.working_dir = dir_;
    app_ = std::make_unique<PtyProcess>(kDemo, options);
    ASSERT_TRUE(app_->wait_for_text(ready)) << app_->screen_text();
  }
  void finish() {
    auto status = app_->wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(app_->terminal_restored());
  }
  // A file that cannot be opened reads as an empty string, so absence is tested with exists()
  // instead.
  std::string file(const std::string& name) {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_;
  std::unique_ptr<PtyProcess> app_;
};

TEST_F(EntryBrowseTest, FormFilledInAsTheUserSeesIt) {
  start("form", "Insured Name:");
  PtyProcess& app = *app_;
  // Delimiters around each field; the first field in the enhanced colour.
  EXPECT_EQ(app.cell(7, 27).glyph, "[");
  // The name field is 20 wide: columns 28 to 47 between the brackets.
  EXPECT_EQ(app.cell(7, 48).glyph, "]");
  EXPECT_TRUE(app.cell(7, 28).bg.is_index(1)) << app.cell(7, 28).bg.index;  // red highlight
  EXPECT_EQ(app.cursor().row, 7);
  EXPECT_EQ(app.cursor().col, 28);

  app.send("smith\r");
  ASSERT_TRUE(app.wait_until([&] { return app.row_text(7).find("SMITH") != std::string::npos; }));
  app.send("12.5\r");
  ASSERT_TRUE(app.wait_until([&] { return app.row_text(9).find("12.50") != std::string::npos; }))
      << app.screen_text();
  // Four digits fill month and day; the year stays blank and the field stays open.
  app.send("0501");
  ASSERT_TRUE(app.wait_until([&] { return app.row_text(11).find("05/01/  ") != std::string::npos; }))
      << app.screen_text();
  app.send("25");  // filling the last field ends the form, keeping every edit
  ASSERT_TRUE(app.wait_for_text("Not saved. Press a key.")) << app.screen_text();
  app.send("x");
  finish();
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/SAVED.TXT"));

  start("form", "Insured Name:");
  PtyProcess& again = *app_;
  // The keys for two fields go out together, with no wait for the screen between them.
  again.send("smith\r12.5\r");
  again.send("050125");
  ASSERT_TRUE(again.wait_for_text("Not saved. Press a key.")) << again.screen_text();
  again.send("x");
  finish();
}

TEST_F(EntryBrowseTest, CtrlWSavesFromAnyField) {
  start("form", "Insured Name:");
  PtyProcess& app = *app_;
  app.send("smith\r12.5\r");
  // Row 11 is the date field, so both earlier entries have been accepted before Up is sent.
  ASSERT_TRUE(app.wait_until([&] { return app.cursor().row == 11; })) << app.screen_text();
  app.send(Key::kUp);  // back into the deductible, then save from there
  ASSERT_TRUE(app.wait_until([&] { return app.cursor().row == 9; })) << app.screen_text();
  app.send(ctrl('w'));
  ASSERT_TRUE(app.wait_for_text("Saved. Press a key.")) << app.screen_text();
  app.send("x");
  finish();
  // Values are saved at full field width, 20, 10 and 8; the untouched date is all blanks, without
  // slashes.
  EXPECT_EQ(file("SAVED.TXT"), "[SMITH               ] [     12.50] [        ]\n");
}

TEST_F(EntryBrowseTest, EscLeavesTheFormWithoutSaving) {
  start("form", "Insured Name:");
  app_->send("jones");
  app_->send(Key::kEsc);
  ASSERT_TRUE(app_->wait_for_text("Not saved. Press a key."));
  app_->send("x");
  finish();
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/SAVED.TXT"));
}

TEST_F(EntryBrowseTest, BrowsePagedThroughInIndexOrder) {
  start("browse", "CODE    DESCRIPTION");
  PtyProcess& app = *app_;
  // The heading can be on the screen before the rows under it.
  ASSERT_TRUE(app.wait_for_row_text(24, "code 000010")) << app.screen_text();
  EXPECT_EQ(app.cell(2, 10).glyph, "\u250C");  // ┌
  EXPECT_NE(app.row_text(5).find("000010  LINE 1 "), std::string::npos) << app.screen_text();
  app.send(Key::kPgDn);
  ASSERT_TRUE(app.wait_for_row_text(24, "code 000180")) << app.screen_text();
  EXPECT_NE(app.row_text(5).find("000180  LINE 18"), std::string::npos) << app.screen_text();
  app.send(Key::kDown);
  ASSERT_TRUE(app.wait_for_row_text(24, "code 000190")) << app.screen_text();
  app.send(Key::kCtrlPgDn);
  ASSERT_TRUE(app.wait_for_row_text(24, "code 002000")) << app.screen_text();
  EXPECT_NE(app.row_text(21).find("002000  LINE 200"), std::string::npos) << app.screen_text();
  app.send(Key::kDown);  // not past the last
  // The expected text is already on the screen, so waiting for it would pass before the key was
  // handled.
  app.settle();
  EXPECT_NE(app.row_text(24).find("code 002000"), std::string::npos);
  app.send(Key::kCtrlPgUp);
  ASSERT_TRUE(app.wait_for_row_text(24, "code 000010")) << app.screen_text();
  app.send(Key::kEsc);
  finish();
}

}  // namespace
}  // namespace cw::e2e
