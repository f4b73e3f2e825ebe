#include "ui/term/screen_diff.h"

namespace cw::term {

std::vector<CellRun> changed_runs(const ui::Screen& shown, const ui::Screen& next, int join_gap) {
  std::vector<CellRun> runs;
  for (int row = 0; row < ui::kRows; ++row) {
    auto same = [&](int col) { return shown.at(row, col) == next.at(row, col); };
    int col = 0;
    while (col < ui::kCols) {
      if (same(col)) {
        ++col;
        continue;
      }
      const int start = col;
      int end = col + 1;  // one past the last changed cell of the run
      while (end < ui::kCols) {
        if (!same(end)) {
          ++end;
          continue;
        }
        int gap_end = end;
        while (gap_end < ui::kCols && same(gap_end)) ++gap_end;
        // Join across the gap only when another change follows it.
        if (gap_end == ui::kCols || gap_end - end >= join_gap) break;
        end = gap_end;
      }
      runs.push_back({row, start, end - start});
      col = end;
    }
  }
  return runs;
}

std::vector<CellRun> all_runs() {
  std::vector<CellRun> runs;
  runs.reserve(ui::kRows);
  for (int row = 0; row < ui::kRows; ++row) runs.push_back({row, 0, ui::kCols});
  return runs;
}

}  // namespace cw::term
