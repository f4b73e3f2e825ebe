#pragma once
// The menu bar and its four drop-down menus: every prompt with its place,
// its message for row 24 and the frame of its menu.
#include <string>
#include <vector>

#include "ui/menu.h"

namespace cw::app {

struct DropDown {
  int top, left, bottom, right;  // the frame
  std::vector<ui::MenuPrompt> prompts;
  bool separator = false;        // the Reports menu's line on row 4
};

// Menu bar prompts on row 0: Basics, Development, Reports, Utilities, Quit.
const std::vector<ui::MenuPrompt>& menu_bar();
// Drop-down menus 1-4 (Basics, Development, Reports, Utilities).
const DropDown& drop_down(int pad);

// The Reports menu's separator: 28 characters 196 at row 4, column 27.
constexpr int kSeparatorRow = 4;
constexpr int kSeparatorCol = 27;
constexpr int kSeparatorLen = 28;

}  // namespace cw::app
