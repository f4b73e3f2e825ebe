#pragma once
// Which cells of the screen changed between what the terminal shows and
// the next frame. The display sends only these, which is what keeps a
// redraw over a slow link down to the few bytes that changed.
#include <vector>

#include "ui/screen.h"

namespace cw::term {

// A run of changed cells on one row: columns col .. col+length-1.
struct CellRun {
  int row = 0;
  int col = 0;
  int length = 0;
  friend bool operator==(const CellRun&, const CellRun&) = default;
};

// The runs of cells (character or attribute) that differ, row by row,
// left to right. Runs separated by fewer than `join_gap` equal cells are
// joined: rewriting a couple of unchanged cells is cheaper than moving the
// cursor past them. join_gap 0 gives exact runs.
std::vector<CellRun> changed_runs(const ui::Screen& shown, const ui::Screen& next, int join_gap = 0);

// Every cell of the screen, row by row: the runs of a full redraw.
std::vector<CellRun> all_runs();

}  // namespace cw::term
