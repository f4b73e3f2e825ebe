#pragma once
// The program's first start in an empty folder, as the end-to-end tests
// drive it: the title screen, the date dialog and the setup dialog (data on
// the hard disk), up to the menu bar.
#include <gtest/gtest.h>

#include <string>

#include "pty_harness.h"

namespace cw::e2e {

struct FirstStartAnswers {
  std::string date_keys = {};    // typed in the date dialog; empty takes today's date as offered
  std::string company = {};      // report header line 1
  std::string second_line = {};  // report header line 2
  bool print_cost_codes = false;
};

inline ::testing::AssertionResult first_start(PtyProcess& app, const FirstStartAnswers& a) {
  auto failed = [&](const char* waiting_for) {
    return ::testing::AssertionFailure() << "waiting for " << waiting_for << ":\n" << app.screen_text();
  };
  if (!app.wait_for_text("Press any key to continue..")) return failed("the title screen");
  app.send("x");
  if (!app.wait_for_text("Enter Today's Date:")) return failed("the date dialog");
  if (a.date_keys.empty())
    app.send(Key::kEnter);
  else
    app.send(a.date_keys);
  if (!app.wait_for_text("CLAIMWRIGHT setup") || !app.wait_for_text("Hard Disk  or One Floppy"))
    return failed("the setup dialog");
  app.send(Key::kEnter);
  if (!app.wait_for_row_text(24, "Enter Name of Company (or User)")) return failed("the company name");
  app.send(a.company + "\r");
  if (!app.wait_for_row_text(24, "Enter second header line to appear in reports")) return failed("the second line");
  app.send(a.second_line + "\r");
  if (!app.wait_for_text("Don't print costcode")) return failed("the cost code choice");
  if (a.print_cost_codes) app.send(Key::kDown);
  app.send(Key::kEnter);
  if (!app.wait_for_row_text(24, "Enter master data that is accessed and used by all estimate files"))
    return failed("the menu bar");
  return ::testing::AssertionSuccess();
}

}  // namespace cw::e2e
