#include "ui/browse.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/test_console.h"
#include "tests/support/memory_cursor.h"

namespace cw::ui {
namespace {

using testing::CountingCursor;
using testing::MemoryCursor;

// Heading on row 2, separator on row 3, five records on rows 4-8, columns 10-29.
constexpr BrowseArea kArea{2, 10, 8, 29};
constexpr int kFirstRow = 4, kWindowRows = 5, kWidth = 20;
constexpr uint8_t kStandard = 0x1F;  // W+/B
constexpr uint8_t kEnhanced = 0x70;  // N/W
constexpr char kLine = '\xC4';

std::vector<std::string> twelve() {
  std::vector<std::string> keys;
  for (int i = 1; i <= 12; ++i) keys.push_back((i < 10 ? "R0" : "R") + std::to_string(i));
  return keys;
}

struct Call {
  BrowseMode mode;
  int key;
  friend bool operator==(const Call&, const Call&) = default;
};

std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << "(" << static_cast<int>(c.mode) << "," << c.key << ")";
}

class BrowseTest : public ::testing::Test {
 protected:
  BrowseTest() { screen().set_color(cw::ui::color_setting("W+/B,N/W")); }
  Screen& screen() { return sc.console.screen(); }

  // Runs a browse; every call is recorded; Esc leaves; `respond` may act
  // on the table and choose the result for other calls.
  void run(BrowseCursor& cursor, std::string_view script,
           std::function<std::optional<BrowseResult>(BrowseMode)> respond = {}) {
    sc.keys.script(script);
    Browser browser(sc.console, cursor, kArea, "KEY", kLine, [&](BrowseMode mode, int column) {
      EXPECT_EQ(column, 1);
      // The cursor stands on the highlighted row while the action runs.
      EXPECT_EQ(screen().cursor_row(), browser_->highlight_screen_row());
      EXPECT_EQ(screen().cursor_col(), kArea.left);
      calls.push_back({mode, sc.console.last_key()});
      if (respond)
        if (auto r = respond(mode)) return *r;
      if (mode == BrowseMode::kKey && sc.console.last_key() == key::kEsc) return BrowseResult::kLeave;
      return BrowseResult::kContinue;
    });
    browser_ = &browser;
    browser.run();
    browser_ = nullptr;
    EXPECT_EQ(sc.keys.pending(), 0u);
  }

  // The record rows as shown, trailing blanks dropped.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (int r = kFirstRow; r < kFirstRow + kWindowRows; ++r) {
      std::string t = screen().text(r, kArea.left, kWidth);
      t.erase(t.find_last_not_of(' ') + 1);
      out.push_back(t);
    }
    return out;
  }
  // The highlighted row's index; -1 when none. Checks that the bar covers
  // the whole width and that no other cell of the window is highlighted.
  int highlighted() {
    int found = -1;
    for (int r = 0; r < kWindowRows; ++r) {
      const uint8_t attr = screen().at(kFirstRow + r, kArea.left).attr;
      for (int c = 0; c < kWidth; ++c) EXPECT_EQ(screen().at(kFirstRow + r, kArea.left + c).attr, attr);
      if (attr == kEnhanced) {
        EXPECT_EQ(found, -1) << "two rows highlighted";
        found = r;
      } else {
        EXPECT_EQ(attr, kStandard);
      }
    }
    return found;
  }

  testing::TestConsole sc;
  std::vector<Call> calls;
  Browser* browser_ = nullptr;
};

TEST_F(BrowseTest, NavigationKeysAtTopMiddleAndBottom) {
  using M = BrowseMode;
  struct Case {
    const char* start;  // current record when the browse starts; "" past the end
    const char* keys;
    const char* current;
    const char* top;
    int highlight;
    std::vector<M> reported;  // calls before the closing Esc
  };
  const Case cases[] = {
      {"R01", "", "R01", "R01", 0, {}},
      {"R01", "{Down}", "R02", "R01", 1, {}},
      {"R01", "{Down}{Down}{Down}{Down}{Down}", "R06", "R02", 4, {}},  // the last Down scrolls
      {"R01", "{Up}", "R01", "R01", 0, {M::kTop}},
      {"R01", "{PgUp}", "R01", "R01", 0, {M::kTop}},
      {"R01", "{CtrlHome}{CtrlPgUp}", "R01", "R01", 0, {}},
      {"R01", "{Home}", "R01", "R01", 0, {}},
      {"R01", "{End}", "R05", "R01", 4, {}},
      {"R01", "{End}{Home}", "R01", "R01", 0, {}},
      {"R01", "{End}{End}", "R05", "R01", 4, {}},
      {"R01", "{PgDn}", "R06", "R06", 0, {}},
      {"R01", "{PgDn}{PgDn}", "R11", "R08", 3, {}},        // the last window is kept full
      {"R01", "{PgDn}{PgDn}{PgDn}", "R12", "R08", 4, {}},  // fewer than a window left: the last record
      {"R01", "{PgDn}{PgDn}{PgDn}{PgDn}", "R12", "R08", 4, {M::kBottom}},
      {"R01", "{Down}{Down}{PgUp}", "R01", "R01", 0, {}},
      {"R01", "{CtrlPgDn}", "R12", "R08", 4, {}},
      {"R01", "{CtrlEnd}", "R12", "R08", 4, {}},
      {"R01", "{CtrlW}", "R12", "R08", 4, {}},  // Ctrl-W is Ctrl-End to the browser
      {"R01", "{CtrlPgDn}{Down}", "R12", "R08", 4, {M::kBottom}},
      {"R01", "{CtrlPgDn}{PgDn}", "R12", "R08", 4, {M::kBottom}},
      {"R01", "{CtrlPgDn}{CtrlPgDn}", "R12", "R08", 4, {}},
      {"R01", "{CtrlPgDn}{CtrlHome}", "R01", "R01", 0, {}},
      {"R01", "{CtrlPgDn}{PgUp}", "R07", "R03", 4, {}},
      {"R01", "{CtrlPgDn}{Home}", "R08", "R08", 0, {}},
      {"R01", "{CtrlPgDn}{Up}{Up}{Up}{Up}{Up}", "R07", "R07", 0, {}},  // the last Up scrolls back
      {"R01", "{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}", "R12", "R08", 4,
       {M::kBottom}},
      {"R06", "", "R06", "R06", 0, {}},  // the window starts at the current record
      {"R06", "{Up}", "R05", "R05", 0, {}},
      {"R06", "{Down}{Up}{Up}", "R05", "R05", 0, {}},
      {"R10", "", "R10", "R10", 0, {}},
      {"R10", "{End}", "R12", "R10", 2, {}},
      {"R10", "{Down}{Down}{Down}", "R12", "R10", 2, {M::kBottom}},
      {"R10", "{PgDn}", "R12", "R08", 4, {}},
      {"R12", "{Up}", "R11", "R11", 0, {}},
      {"", "", "R12", "R12", 0, {}},  // past the end counts as the last record
      {"", "{Down}", "R12", "R12", 0, {M::kBottom}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.keys);
    calls.clear();
    MemoryCursor table(twelve());
    if (*c.start) table.go_key(c.start);
    else table.go_eof();
    run(table, std::string(c.keys) + "{Esc}");
    EXPECT_EQ(table.current_key(), c.current);
    EXPECT_EQ(rows().front(), c.top);
    EXPECT_EQ(highlighted(), c.highlight);
    EXPECT_EQ(screen().text(kFirstRow + c.highlight, kArea.left, 3), c.current);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (Call{M::kKey, key::kEsc}));
    std::vector<M> reported;
    for (size_t i = 0; i + 1 < calls.size(); ++i) reported.push_back(calls[i].mode);
    EXPECT_EQ(reported, c.reported);
  }
}

TEST_F(BrowseTest, WindowShowsHeadingSeparatorAndRecordsInOrder) {
  MemoryCursor table({"B", "A", "C"});
  run(table, "{Esc}");
  EXPECT_EQ(screen().text(2, kArea.left, kWidth), "KEY" + std::string(kWidth - 3, ' '));
  EXPECT_EQ(screen().text(3, kArea.left, kWidth), std::string(kWidth, kLine));
  EXPECT_EQ(screen().at(2, kArea.left).attr, kStandard);
  EXPECT_EQ(rows(), (std::vector<std::string>{"A", "B", "C", "", ""}));
  EXPECT_EQ(highlighted(), 0);
}

TEST_F(BrowseTest, LongRowsAndAreasPastTheScreenEdgeAreCut) {
  MemoryCursor table({std::string(30, 'x')});
  screen().write(3, 0, "keep");
  sc.keys.script("{Esc}");
  Browser(sc.console, table, BrowseArea{1, 70, 6, 85}, "A VERY LONG HEADING", kLine,
          [](BrowseMode m, int) { return m == BrowseMode::kKey ? BrowseResult::kLeave : BrowseResult::kContinue; })
      .run();
  EXPECT_EQ(screen().text(1, 70, 10), "A VERY LON");
  EXPECT_EQ(screen().text(3, 70, 10), std::string(10, 'x'));
  EXPECT_EQ(screen().text(3, 0, 4), "keep");  // nothing wrapped onto the next row
}

TEST_F(BrowseTest, EmptyTableReportsEmptyForIdleAndMovesAndKeyForOtherKeys) {
  MemoryCursor table({});
  run(table, "{Pause}{Down}{PgDn}{CtrlHome}a{Pause}{Esc}");
  using M = BrowseMode;
  EXPECT_EQ(calls, (std::vector<Call>{{M::kEmpty, 0},
                                      {M::kEmpty, key::kDown},
                                      {M::kEmpty, key::kPgDn},
                                      {M::kEmpty, key::kCtrlHome},
                                      {M::kKey, 'a'},
                                      {M::kEmpty, 'a'},
                                      {M::kKey, key::kEsc}}));
  EXPECT_EQ(screen().text(2, kArea.left, 3), "KEY");
  EXPECT_EQ(screen().text(3, kArea.left, kWidth), std::string(kWidth, kLine));
  EXPECT_EQ(rows(), std::vector<std::string>(kWindowRows, ""));
  EXPECT_EQ(highlighted(), -1);
}

TEST_F(BrowseTest, RecordAddedToAnEmptyTableIsShownAndHighlighted) {
  MemoryCursor table({});
  run(table, "a{Down}{Esc}", [&](BrowseMode m) -> std::optional<BrowseResult> {
    if (m == BrowseMode::kKey && sc.console.last_key() == 'a') table.append("NEW");
    return std::nullopt;
  });
  EXPECT_EQ(rows().front(), "NEW");
  EXPECT_EQ(highlighted(), 0);
  EXPECT_EQ(calls[1].mode, BrowseMode::kBottom);
}

TEST_F(BrowseTest, IdleIsCalledOncePerPauseAndThenTheBrowserWaits) {
  MemoryCursor table(twelve());
  // An idle call that answers "go on" must not be repeated while no key
  // comes: the key source fails the test if the browser keeps polling.
  run(table, "{Down}{Pause}{Down}{Pause}{Esc}");
  using M = BrowseMode;
  EXPECT_EQ(calls, (std::vector<Call>{{M::kIdle, key::kDown}, {M::kIdle, key::kDown}, {M::kKey, key::kEsc}}));
  EXPECT_EQ(table.current_key(), "R03");
}

TEST_F(BrowseTest, LeaveEndsTheBrowseOnTheHighlightedRecord) {
  MemoryCursor table(twelve());
  run(table, "{Down}{Down}q", [&](BrowseMode m) -> std::optional<BrowseResult> {
    if (m == BrowseMode::kKey && sc.console.last_key() == 'q') return BrowseResult::kLeave;
    return std::nullopt;
  });
  EXPECT_EQ(table.current_key(), "R03");
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(BrowseTest, ContinueLetsTheHighlightFollowTheCurrentRecord) {
  struct Case {
    const char* keys;
    const char* go_to;  // where the action puts the table on 'g'; "" past the end
    const char* current;
    const char* top;
    int highlight;
  };
  const Case cases[] = {
      {"g", "R04", "R04", "R01", 3},           // in the window: only the highlight moves
      {"{Down}g", "R10", "R10", "R08", 2},     // outside: shown on the highlighted row, but the
                                               // window ends with the last record
      {"{End}g", "R02", "R02", "R01", 1},
      {"{PgDn}g", "R02", "R02", "R02", 0},     // outside, on the highlighted row
      {"g", "", "R12", "R08", 4},              // past the end: the last record
      {"{Down}{Down}g", "R03", "R03", "R01", 2},  // unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " -> " + c.go_to);
    calls.clear();
    MemoryCursor table(twelve());
    run(table, std::string(c.keys) + "{Esc}", [&](BrowseMode m) -> std::optional<BrowseResult> {
      if (m == BrowseMode::kKey && sc.console.last_key() == 'g') {
        if (*c.go_to) table.go_key(c.go_to);
        else table.go_eof();
      }
      return std::nullopt;
    });
    EXPECT_EQ(table.current_key(), c.current);
    EXPECT_EQ(rows().front(), c.top);
    EXPECT_EQ(highlighted(), c.highlight);
  }
}

TEST_F(BrowseTest, RereadAfterAChangedKeyShowsTheRecordAtItsNewPlace) {
  MemoryCursor table(twelve());
  run(table, "{Down}e{Esc}", [&](BrowseMode m) -> std::optional<BrowseResult> {
    if (m == BrowseMode::kKey && sc.console.last_key() == 'e') {
      table.set_key("R10a");
      return BrowseResult::kReread;
    }
    return std::nullopt;
  });
  // The current record would stay on the highlighted row, but with a blank
  // row below R12 the window ends with it instead.
  EXPECT_EQ(rows(), (std::vector<std::string>{"R09", "R10", "R10a", "R11", "R12"}));
  EXPECT_EQ(highlighted(), 2);
  EXPECT_EQ(table.current_key(), "R10a");
}

TEST_F(BrowseTest, RereadAfterDeleteAndPackShowsTheFirstRecord) {
  MemoryCursor table(twelve());
  run(table, "{Down}{Down}d{Down}{Esc}", [&](BrowseMode m) -> std::optional<BrowseResult> {
    if (m == BrowseMode::kKey && sc.console.last_key() == 'd') {
      table.erase_current();
      return BrowseResult::kReread;
    }
    return std::nullopt;
  });
  EXPECT_EQ(rows(), (std::vector<std::string>{"R01", "R02", "R04", "R05", "R06"}));
  EXPECT_EQ(highlighted(), 1);
  EXPECT_EQ(table.current_key(), "R02");
}

TEST_F(BrowseTest, RereadRepaintsEverythingAnActionDrewOver) {
  MemoryCursor table(twelve());
  run(table, "{Down}x{Esc}", [&](BrowseMode m) -> std::optional<BrowseResult> {
    if (m == BrowseMode::kKey && sc.console.last_key() == 'x') {
      for (int r = kArea.top; r <= kArea.bottom; ++r) screen().write(r, kArea.left, std::string(kWidth, '#'), 0x4F);
      screen().set_color(cw::ui::color_setting("R/G,G/R"));  // and left another colour behind
      return BrowseResult::kReread;
    }
    return std::nullopt;
  });
  EXPECT_EQ(screen().text(2, kArea.left, 3), "KEY");
  EXPECT_EQ(screen().text(3, kArea.left, kWidth), std::string(kWidth, kLine));
  EXPECT_EQ(rows(), (std::vector<std::string>{"R01", "R02", "R03", "R04", "R05"}));
  EXPECT_EQ(highlighted(), 1);  // in the colours the browse started with
}

TEST_F(BrowseTest, EnterAsLeftThenDownMovesOneRecordAndNotPastTheLast) {
  using M = BrowseMode;
  auto enter_pushes = [&](BrowseMode m) -> std::optional<BrowseResult> {
    if (m == BrowseMode::kKey && sc.console.last_key() == key::kEnter) {
      sc.console.push_keys({key::kLeft, key::kDown});
      return BrowseResult::kContinue;
    }
    return std::nullopt;
  };
  MemoryCursor table(twelve());
  run(table, "{Enter}{Pause}{Esc}", enter_pushes);
  EXPECT_EQ(table.current_key(), "R02");
  EXPECT_EQ(highlighted(), 1);
  EXPECT_EQ(calls, (std::vector<Call>{{M::kKey, key::kEnter},
                                      {M::kKey, key::kLeft},  // Left is not the browser's
                                      {M::kIdle, key::kDown},  // no idle call between the pushed keys
                                      {M::kKey, key::kEsc}}));

  calls.clear();
  MemoryCursor last(twelve());
  last.go_key("R12");
  run(last, "{Enter}{Esc}", enter_pushes);
  EXPECT_EQ(last.current_key(), "R12");
  EXPECT_EQ(highlighted(), 0);
  EXPECT_EQ(calls, (std::vector<Call>{{M::kKey, key::kEnter},
                                      {M::kKey, key::kLeft},
                                      {M::kBottom, key::kDown},
                                      {M::kKey, key::kEsc}}));
}

TEST_F(BrowseTest, OtherKeysGoToTheActionWithTheirCode) {
  MemoryCursor table(twelve());
  run(table, "{Right}{CtrlLeft}{Del}A{F9}{Esc}");
  using M = BrowseMode;
  EXPECT_EQ(calls, (std::vector<Call>{{M::kKey, key::kRight},
                                      {M::kKey, key::kCtrlLeft},
                                      {M::kKey, key::kDel},
                                      {M::kKey, 'A'},
                                      {M::kKey, key::kF9},
                                      {M::kKey, key::kEsc}}));
}

TEST_F(BrowseTest, MovingTheHighlightRewritesTwoRowsAndScrollingShiftsTheRows) {
  MemoryCursor table(twelve());
  std::vector<Screen> seen;
  std::vector<size_t> reads;
  run(table, "a{Down}b{End}c{Down}d{Esc}", [&](BrowseMode m) -> std::optional<BrowseResult> {
    if (m == BrowseMode::kKey && sc.console.last_key() != key::kEsc) {
      seen.push_back(screen());
      reads.push_back(table.rows_read);
    }
    return std::nullopt;
  });
  ASSERT_EQ(seen.size(), 4u);
  auto changed_cells = [](const Screen& a, const Screen& b) {
    std::vector<std::pair<int, int>> cells;
    for (int r = 0; r < cw::ui::kRows; ++r)
      for (int c = 0; c < kCols; ++c)
        if (!(a.at(r, c) == b.at(r, c))) cells.emplace_back(r, c);
    return cells;
  };
  // Between two action calls the browser reads the current record once
  // after the first action goes on (it may have changed the record).
  // A Down inside the window: the attributes of two rows, no record read.
  const auto down = changed_cells(seen[0], seen[1]);
  EXPECT_EQ(down.size(), 2u * kWidth);
  for (auto [r, c] : down) EXPECT_TRUE(r == kFirstRow || r == kFirstRow + 1) << r;
  EXPECT_EQ(reads[1], reads[0] + 1);
  // A Down that scrolls: the rows move up by one, one record is read.
  EXPECT_EQ(reads[3], reads[2] + 1 + 1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"R02", "R03", "R04", "R05", "R06"}));
  EXPECT_EQ(highlighted(), 4);
  for (auto [r, c] : changed_cells(seen[2], seen[3])) {
    EXPECT_GE(r, kFirstRow);
    EXPECT_LE(r, kArea.bottom);
    EXPECT_GE(c, kArea.left);
    EXPECT_LE(c, kArea.right);
  }
}

TEST_F(BrowseTest, AMillionRecordsCostNoMoreReadsThanTen) {
  // Reads and skips per key in a huge table: only the window's records (and
  // the current record once more after each action that goes on).
  struct Step {
    const char* keys;
    size_t max_reads;
  };
  const Step steps[] = {
      {"{Down}", 0},      {"{PgDn}", kWindowRows},     {"{CtrlPgDn}", kWindowRows}, {"{CtrlPgDn}", 0},
      {"{PgUp}", kWindowRows}, {"{Up}", 0},            {"{CtrlHome}", kWindowRows}, {"{CtrlHome}", 0},
      {"{End}", 0},       {"{Down}", 1},
  };
  for (uint32_t count : {10u, 1000000u}) {
    SCOPED_TRACE(count);
    CountingCursor table(count);
    std::string script;
    for (const auto& s : steps) script += std::string(s.keys) + "m";
    std::vector<size_t> reads{}, skips{};
    sc.keys.script(script + "{Esc}");
    Browser browser(sc.console, table, kArea, "RECORD", kLine, [&](BrowseMode m, int) {
      if (m == BrowseMode::kKey && sc.console.last_key() == key::kEsc) return BrowseResult::kLeave;
      if (m == BrowseMode::kKey) {
        reads.push_back(table.rows_read);
        skips.push_back(table.skipped);
      }
      return BrowseResult::kContinue;
    });
    browser.run();
    ASSERT_EQ(reads.size(), std::size(steps));
    size_t before_reads = kWindowRows, before_skips = 2 * (kWindowRows - 1);  // the first window
    for (size_t i = 0; i < std::size(steps); ++i) {
      SCOPED_TRACE(steps[i].keys);
      EXPECT_LE(reads[i] - before_reads, steps[i].max_reads + 1);
      EXPECT_LE(skips[i] - before_skips, 4u * kWindowRows);
      before_reads = reads[i];
      before_skips = skips[i];
    }
  }
}

TEST_F(BrowseTest, NothingOutsideTheAreaIsEverTouched) {
  for (int r = 0; r < cw::ui::kRows; ++r) screen().write(r, 0, std::string(kCols, '.'), 0x07);
  const Screen before = screen();
  MemoryCursor table(twelve());
  run(table, "{Down}{PgDn}{CtrlPgDn}{Up}{Up}{Up}{Up}{Up}{CtrlHome}{Pause}{Esc}");
  for (int r = 0; r < cw::ui::kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      const bool inside = r >= kArea.top && r <= kArea.bottom && c >= kArea.left && c <= kArea.right;
      if (!inside) {
        EXPECT_EQ(screen().at(r, c), before.at(r, c)) << r << "," << c;
      }
    }
}

TEST_F(BrowseTest, HighlightScreenRowIsTheRowOfTheHighlightedRecord) {
  MemoryCursor table(twelve());
  std::vector<int> rows_seen;
  run(table, "a{Down}{Down}b{CtrlPgDn}c{Esc}", [&](BrowseMode m) -> std::optional<BrowseResult> {
    if (m == BrowseMode::kKey && sc.console.last_key() != key::kEsc) rows_seen.push_back(browser_->highlight_screen_row());
    return std::nullopt;
  });
  EXPECT_EQ(rows_seen, (std::vector<int>{4, 6, 8}));
}

}  // namespace
}  // namespace cw::ui
