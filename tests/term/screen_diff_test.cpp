/*
 * Compares two screens through changed_runs and checks the row, column and length of each stretch
 * of cells that differs. A table of small edits pins the exact runs for a given join gap, while
 * random edits check the general promise by replaying the runs onto the old screen. Both begin
 * with two default screens, so the edits are the only possible differences.
 */
#include "ui/term/screen_diff.h"

#include <gtest/gtest.h>

#include <ostream>

#include <random>

namespace cw::term {
namespace {

using ui::Cell;
using ui::Screen;

struct Edit {
  int row, col;
  Cell cell;
};

struct DiffCase {
  const char* what;
  std::vector<Edit> edits;
  // Unchanged cells between two changes are joined when there are fewer than this. Changes at
  // columns 4 and 7 leave two between them: 3 gives one run of 4 cells, 2 gives two runs of 1.
  int join_gap;
  std::vector<CellRun> runs;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DiffCase.
void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.what; }


const DiffCase kDiffs[] = {
    {"nothing changed", {}, 0, {}},
    {"one character", {{3, 10, {'x', 0x07}}}, 0, {{3, 10, 1}}},
    {"only the attribute", {{0, 0, {' ', 0x70}}}, 0, {{0, 0, 1}}},
    {"adjacent cells are one run", {{5, 4, {'a', 7}}, {5, 5, {'b', 7}}, {5, 6, {'c', 7}}}, 0, {{5, 4, 3}}},
    {"a gap splits exact runs", {{5, 4, {'a', 7}}, {5, 7, {'b', 7}}}, 0, {{5, 4, 1}, {5, 7, 1}}},
    {"a short gap is joined", {{5, 4, {'a', 7}}, {5, 7, {'b', 7}}}, 3, {{5, 4, 4}}},
    {"a gap as long as the limit is not", {{5, 4, {'a', 7}}, {5, 7, {'b', 7}}}, 2, {{5, 4, 1}, {5, 7, 1}}},
    {"runs never cross rows", {{2, 79, {'a', 7}}, {3, 0, {'b', 7}}}, 5, {{2, 79, 1}, {3, 0, 1}}},
    {"no trailing gap is added", {{9, 70, {'a', 7}}}, 20, {{9, 70, 1}}},
    {"the last cell of the screen", {{24, 79, {'z', 0x1F}}}, 0, {{24, 79, 1}}},
    {"rows in order", {{7, 1, {'a', 7}}, {1, 1, {'b', 7}}}, 0, {{1, 1, 1}, {7, 1, 1}}},
};

class ScreenDiffCases : public ::testing::TestWithParam<DiffCase> {};

TEST_P(ScreenDiffCases, FindsTheChangedRuns) {
  Screen shown, next;
  for (const Edit& e : GetParam().edits) next.at(e.row, e.col) = e.cell;
  EXPECT_EQ(changed_runs(shown, next, GetParam().join_gap), GetParam().runs);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenDiffCases, ::testing::ValuesIn(kDiffs),
                         [](const ::testing::TestParamInfo<DiffCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and the
                           // results must stay unique within the suite.
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// Copying the cells of the runs from the next frame onto the shown one
// gives the next frame, and every run starts and ends on a changed cell.
TEST(ScreenDiff, RunsCarryExactlyTheChanges) {
  // The fixed seed makes a failing trial repeat on the next run.
  std::mt19937 random(2026);
  for (int join_gap : {0, 1, 4}) {
    for (int trial = 0; trial < 50; ++trial) {
      Screen shown, next;
      const int edits = static_cast<int>(random() % 40);
      for (int i = 0; i < edits; ++i) {
        const int row = static_cast<int>(random() % ui::kRows), col = static_cast<int>(random() % ui::kCols);
        // A cell may be drawn twice or get the value it already had, so the number of runs can't
        // be predicted from the number of edits.
        next.at(row, col) = Cell{static_cast<uint8_t>(random() % 256), static_cast<uint8_t>(random() % 256)};
      }
      const std::vector<CellRun> runs = changed_runs(shown, next, join_gap);
      Screen rebuilt = shown;
      for (const CellRun& run : runs) {
        // These two stop the test first because the checks below index the run's last cell.
        ASSERT_GT(run.length, 0);
        ASSERT_LE(run.col + run.length, ui::kCols);
        EXPECT_FALSE(shown.at(run.row, run.col) == next.at(run.row, run.col));
        EXPECT_FALSE(shown.at(run.row, run.col + run.length - 1) == next.at(run.row, run.col + run.length - 1));
        for (int c = run.col; c < run.col + run.length; ++c) rebuilt.at(run.row, c) = next.at(run.row, c);
      }
      // A change that no run covered shows up here, as rebuilt still holds the old cell.
      for (int r = 0; r < ui::kRows; ++r)
        for (int c = 0; c < ui::kCols; ++c) ASSERT_EQ(rebuilt.at(r, c), next.at(r, c)) << r << "," << c;
    }
  }
}

TEST(ScreenDiff, OneRowChangeIsOneRowOfWork) {
  Screen shown, next;
  next.write(12, 0, std::string(80, '#'), 0x1E);
  const std::vector<CellRun> runs = changed_runs(shown, next);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (CellRun{12, 0, 80}));
}

TEST(ScreenDiff, AllRunsCoverTheScreen) {
  const std::vector<CellRun> runs = all_runs();
  ASSERT_EQ(runs.size(), static_cast<size_t>(ui::kRows));
  for (int r = 0; r < ui::kRows; ++r) EXPECT_EQ(runs[r], (CellRun{r, 0, ui::kCols}));
}

}  // namespace
}  // namespace cw::term
