#pragma once
// What the application shell itself keeps for the run: the positions of the
// menu bar and the drop-down menus, the main screen saved under an open
// drop-down, and whether the menu loop goes on. Everything the modules use
// lives with the layer that owns it (see program.h).
#include <optional>

#include "ui/screen.h"

namespace cw::app {

// Last choice on the menu bar (MMENU) and in the four drop-down menus
// (BASMEN, DEVMEN, REPMEN, UTMEN); no number yet means the first prompt is
// highlighted, 0 after Esc in that menu.
struct MenuPositions {
  std::optional<int> bar, basics, development, reports, utilities;
};

struct AppState {
  MenuPositions menu;
  ui::SavedRegion main_screen;  // MAINSCR
  bool onward = true;           // ONWARD: false once Quit was chosen
};

}  // namespace cw::app
