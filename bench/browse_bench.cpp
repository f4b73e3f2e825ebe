// Browser benchmark: a table of a million records in the line browser's
// window (17 rows of 78 columns). For each kind of key it prints the screen
// cells the key changes in the screen model (what the display diff has to
// send), the records read, and the CPU time per key. Not a test: numbers only.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/memory_cursor.h"
#include "tests/support/test_console.h"
#include "ui/browse.h"
#include "ui/console.h"

namespace {

using cw::ui::BrowseMode;
using cw::ui::BrowseResult;
using cw::ui::Screen;
namespace key = cw::ui::key;

// Keys typed one at a time: after each key the user pauses, so the browser
// makes its idle call and presents the screen before the next one.
class PacedKeys final : public cw::ui::KeySource {
 public:
  explicit PacedKeys(std::vector<int> keys) : keys_(std::move(keys)) {}
  int next_key(bool wait) override {
    if (!wait && paused_) return 0;
    paused_ = true;
    return next_ < keys_.size() ? keys_[next_++] : key::kEsc;
  }

 private:
  std::vector<int> keys_;
  size_t next_ = 0;
  bool paused_ = true;  // the browser starts with an idle call
};

// For each presented frame, the cells that differ from the frame before.
// Frame k shows the screen after k keys.
class DiffDisplay final : public cw::ui::Display {
 public:
  explicit DiffDisplay(bool count) : count_(count) {}
  void present(const Screen& screen) override {
    if (!count_) return;
    long changed = 0;
    if (!changed_.empty())
      for (int r = 0; r < cw::ui::kRows; ++r)
        for (int c = 0; c < cw::ui::kCols; ++c)
          if (!(screen.at(r, c) == last_.at(r, c))) ++changed;
    changed_.push_back(changed);
    last_ = screen;
  }
  bool is_color() const override { return true; }
  // Cells changed by keys first..first+count-1.
  long changed_by(size_t first, size_t count) const {
    long sum = 0;
    for (size_t k = first + 1; k <= first + count && k < changed_.size(); ++k) sum += changed_[k];
    return sum;
  }

 private:
  bool count_;
  Screen last_;
  std::vector<long> changed_;
};

struct Result {
  double cells_per_key = 0;
  double reads_per_key = 0;
  double cpu_us_per_key = 0;
};

// `lead` keys bring the browser to where the measured keys start; they are
// not counted.
Result measure(const std::vector<int>& lead, int measured_key, int count, bool count_cells) {
  std::vector<int> keys = lead;
  keys.insert(keys.end(), static_cast<size_t>(count), measured_key);
  PacedKeys source(keys);
  DiffDisplay display(count_cells);
  cw::testing::RecordingSound sound;
  cw::testing::TestPacer pacer;
  cw::ui::Console console(display, source, sound, pacer);
  console.screen().set_color(cw::ui::color_setting("W+/B,N/W"));
  cw::testing::CountingCursor table(1000000);

  // Idle call k + 1 comes after key k; the measured keys start after the lead.
  long idle_calls = 0;
  const long lead_idles = static_cast<long>(lead.size()) + 1;
  const long last_idle = lead_idles + count;
  size_t reads_at_start = 0, reads_at_end = 0;
  std::clock_t started = 0, finished = 0;
  cw::ui::browse(console, table, cw::ui::BrowseArea{3, 1, 21, 78}, "PHASE CODE DESCRIPTION", '\xC4',
                 [&](BrowseMode mode, int) {
                   if (mode == BrowseMode::kKey && console.last_key() == key::kEsc) return BrowseResult::kLeave;
                   if (mode != BrowseMode::kIdle) return BrowseResult::kContinue;
                   ++idle_calls;
                   if (idle_calls == lead_idles) {
                     reads_at_start = table.rows_read;
                     started = std::clock();
                   }
                   if (idle_calls == last_idle) {
                     finished = std::clock();
                     reads_at_end = table.rows_read;
                   }
                   return BrowseResult::kContinue;
                 });
  Result r;
  r.cells_per_key = static_cast<double>(display.changed_by(lead.size(), static_cast<size_t>(count))) / count;
  r.reads_per_key = static_cast<double>(reads_at_end - reads_at_start) / count;
  r.cpu_us_per_key = 1e6 * static_cast<double>(finished - started) / CLOCKS_PER_SEC / count;
  return r;
}

}  // namespace

int main() {
  struct Scenario {
    const char* name;
    std::vector<int> lead;
    int key;
    int count;
  };
  const std::vector<int> to_last_row(16, key::kDown);
  const Scenario scenarios[] = {
      {"Down inside the window", {}, key::kDown, 16},
      {"Down that scrolls", to_last_row, key::kDown, 20000},
      {"Up that scrolls", {key::kCtrlPgDn}, key::kUp, 20000},
      {"PgDn", {}, key::kPgDn, 20000},
      {"PgUp", {key::kCtrlPgDn}, key::kPgUp, 20000},
      {"Ctrl-PgDn at the last record", {key::kCtrlPgDn}, key::kCtrlPgDn, 20000},
      {"End (last row of the window)", {}, key::kEnd, 1},
  };
  std::printf("Browser over 1,000,000 records, window of 17 rows x 78 columns\n");
  std::printf("%-32s %12s %12s %14s\n", "key", "cells/key", "reads/key", "CPU us/key");
  for (const auto& s : scenarios) {
    const Result cells = measure(s.lead, s.key, s.count, true);
    const Result time = measure(s.lead, s.key, s.count, false);
    std::printf("%-32s %12.1f %12.2f %14.3f\n", s.name, cells.cells_per_key, cells.reads_per_key,
                time.cpu_us_per_key);
  }
  std::printf("(reads include the one re-read of the current record after each idle call)\n");
  return 0;
}
