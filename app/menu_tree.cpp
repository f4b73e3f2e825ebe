/*
 * Keeps the menus as static tables, built on the first call and handed out by reference, so a
 * reference stays valid for the rest of the run. The place of a prompt in its list is also its
 * choice number, counted from 1, and the menu loop branches on those numbers. Reordering or
 * inserting prompts therefore means changing that code as well.
 */
#include "app/menu_tree.h"

#include <stdexcept>

namespace cw::app {

namespace {

// A menu message: the words with the given numbers of blanks before and
// after them, 67 characters in all.
std::string msg(int before, const char* words, int after) {
  // Nothing checks the total, so the blanks must be recounted when the words change: "Print
  // reports" has 13 characters, and 27 + 13 + 27 gives 67.
  return std::string(before, ' ') + words + std::string(after, ' ');
}

ui::MenuPrompt prompt(int row, int col, const char* text, std::string message) {
  return ui::MenuPrompt{row, col, text, std::move(message)};
}

}  // namespace

const std::vector<ui::MenuPrompt>& menu_bar() {
  // Each prompt starts two columns after the previous one ends: " Basics " fills columns 1-8 and "
  // Development " starts at 11. A longer label moves all those to its right, and the left edges of
  // their drop-down menus with them.
  static const std::vector<ui::MenuPrompt> bar = {
      prompt(0, 1, " Basics ", msg(1, "Enter master data that is accessed and used by all estimate files", 1)),
      prompt(0, 11, " Development ", msg(12, "Build individual estimates and append files", 12)),
      prompt(0, 26, " Reports ", msg(27, "Print reports", 27)),
      prompt(0, 37, " Utilities ", msg(21, "Program setup and utilities", 19)),
      prompt(0, 50, " Quit ", msg(22, "Quit Claimwright Program", 21)),
  };
  return bar;
}

const DropDown& drop_down(int pad) {
  // Prompts start one column inside the frame and are padded with blanks to its inner width, so
  // the light bar spans the menu: columns 2-29 in the first, 28 characters. The third skips row 4,
  // where its separator is drawn.
  static const DropDown menus[] = {
      {1, 1, 5, 30,
       {prompt(2, 2, " a. Estimate identification ",
               msg(3, "Assign estimate number and enter or modify identification data", 2)),
        prompt(3, 2, " b. Trade identification    ", msg(17, "Enter trade codes and descriptions", 16)),
        prompt(4, 2, " c. Standard costcodes      ",
               msg(8, "Enter standard costcodes, descriptions, unit prices", 8))},
       false},
      {1, 11, 4, 31,
       {prompt(2, 12, " a. Build estimate ", msg(11, "Build a new estimate or modify an existing one", 10)),
        prompt(3, 12, " b. Append file    ", msg(9, "Append all or part of an estimate file to another", 9))},
       false},
      {1, 26, 7, 55,
       {prompt(2, 27, " a. Estimate summary        ", msg(13, "Print estimate summary categorized by phase", 11)),
        prompt(3, 27, " b. Estimate detail         ", msg(13, "Print estimate detail categorized by phase", 12)),
        prompt(5, 27, " c. Estimate identification ", msg(15, "Print estimate identifications listing", 14)),
        prompt(6, 27, " d. Standard costcodes      ", msg(18, "Print standard costcodes listing", 17))},
       true},
      {1, 37, 5, 65,
       {prompt(2, 38, " a. Setup Claimwright      ",
               msg(7, "Identify your personal or company ID, disk drive used", 7)),
        prompt(3, 38, " b. Reindex basic files    ", msg(16, "Reindex to organize database files", 17)),
        prompt(4, 38, " c. Reindex estimate files ", msg(16, "Reindex to organize estimate files", 17))},
       false},
  };
  // The bar has five pads but Quit, number 5, has no drop-down menu, so asking for it throws.
  if (pad < 1 || pad > 4) throw std::out_of_range("drop-down menu number");
  return menus[pad - 1];
}

}  // namespace cw::app
