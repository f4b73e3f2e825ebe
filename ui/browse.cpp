#include "ui/browse.h"

#include "base/text.h"

#include <algorithm>
#include <optional>

namespace cw::ui {

namespace {

using cw::fit_text;

}  // namespace

Browser::Browser(Console& console, BrowseCursor& cursor, BrowseArea area, std::string heading, char separator,
                 BrowseAction action)
    : console_(console),
      cursor_(cursor),
      area_(area),
      heading_(std::move(heading)),
      separator_(separator),
      action_(std::move(action)) {
  rows_ = static_cast<size_t>(std::max(1, area_.bottom - first_record_row() + 1));
}

int Browser::width() const { return std::max(0, std::min(area_.right, kCols - 1) - area_.left + 1); }

void Browser::paint_frame() {
  Screen& screen = console_.screen();
  const auto w = static_cast<size_t>(width());
  if (w == 0) return;
  if (Screen::inside(area_.top, area_.left)) screen.write(area_.top, area_.left, fit_text(heading_, w), colors_.standard);
  if (area_.top + 1 <= area_.bottom && Screen::inside(area_.top + 1, area_.left))
    screen.write(area_.top + 1, area_.left, std::string(w, separator_), colors_.standard);
}

void Browser::paint_row(size_t index, bool highlighted) {
  const int row = first_record_row() + static_cast<int>(index);
  const auto w = static_cast<size_t>(width());
  if (row > area_.bottom || !Screen::inside(row, area_.left) || w == 0) return;
  console_.screen().write(row, area_.left, fit_text(texts_[index], w), highlighted ? colors_.enhanced : colors_.standard);
}

void Browser::blank_row(size_t index) {
  const int row = first_record_row() + static_cast<int>(index);
  const auto w = static_cast<size_t>(width());
  if (row > area_.bottom || !Screen::inside(row, area_.left) || w == 0) return;
  console_.screen().write(row, area_.left, std::string(w, ' '), colors_.standard);
}

void Browser::paint_all() {
  for (size_t i = 0; i < rows_; ++i) {
    if (i < recnos_.size())
      paint_row(i, i == highlight_);
    else
      blank_row(i);
  }
}

// Shifts the record rows of the screen model by one: up (by = 1) when the
// window scrolls forward, down (by = -1) when it scrolls back. The row that
// comes free is painted by the caller.
void Browser::scroll_rows(int by) {
  Screen& screen = console_.screen();
  const int first = first_record_row();
  const int last = std::min({first + static_cast<int>(rows_) - 1, area_.bottom, kRows - 1});
  const int left = area_.left, right = area_.left + width() - 1;
  if (last <= first || right < left) return;
  auto copy_row = [&](int to, int from) {
    for (int c = left; c <= right; ++c) screen.at(to, c) = screen.at(from, c);
  };
  if (by > 0)
    for (int r = first; r < last; ++r) copy_row(r, r + 1);
  else
    for (int r = last; r > first; --r) copy_row(r, r - 1);
}

bool Browser::at_eof_or_empty() {
  if (cursor_.eof()) cursor_.go_bottom();  // past the end counts as the last record
  return cursor_.eof();
}

void Browser::refill(size_t anchor, Fill fill) {
  recnos_.clear();
  texts_.clear();
  highlight_ = 0;
  empty_ = at_eof_or_empty();
  if (!empty_) {
    anchor = std::min(anchor, rows_ - 1);
    auto read_window = [&](size_t before) {
      recnos_.clear();
      texts_.clear();
      const auto back = static_cast<size_t>(-cursor_.skip(-static_cast<long>(before)));
      for (size_t i = 0; i < rows_; ++i) {
        if (i > 0 && cursor_.skip(1) != 1) break;
        recnos_.push_back(cursor_.recno());
        texts_.push_back(cursor_.row());
      }
      cursor_.skip(-static_cast<long>(recnos_.size() - 1 - back));  // back to the current record
      return back;
    };
    size_t back = read_window(anchor);
    // Blank rows below the last record while records lie above the first
    // row: the window is read again ending with the last record (or
    // starting with the first), so that nothing hides above it. A copy
    // made on the top row then shows below its source.
    if (fill == Fill::kWhole && recnos_.size() < rows_ && back == anchor) {
      const size_t after = recnos_.size() - 1 - back;
      back = read_window(rows_ - 1 - after);
    }
    highlight_ = back;
  }
  paint_all();
}

void Browser::move_highlight(size_t to) {
  if (to != highlight_) paint_row(highlight_, false);
  highlight_ = to;
  paint_row(highlight_, true);
}

// After an action returned kContinue: the highlight follows the current
// record, and the window is re-read only when that record is not in it.
void Browser::settle_on_current() {
  if (at_eof_or_empty()) {
    if (!empty_) refill(highlight_);
    return;
  }
  if (empty_) {
    refill(highlight_);
    return;
  }
  const uint32_t current = cursor_.recno();
  const auto found = std::find(recnos_.begin(), recnos_.end(), current);
  if (found == recnos_.end()) {
    refill(highlight_);
    return;
  }
  const auto index = static_cast<size_t>(found - recnos_.begin());
  texts_[index] = cursor_.row();  // the action may have changed the record
  move_highlight(index);
}

BrowseResult Browser::call(BrowseMode mode) {
  console_.screen().set_cursor(highlight_screen_row(), area_.left);
  return action_(mode, 1);
}

bool Browser::handle(BrowseResult result) {
  switch (result) {
    case BrowseResult::kLeave:
      return false;
    case BrowseResult::kReread:
      paint_frame();
      refill(highlight_);
      return true;
    case BrowseResult::kContinue:
    default:
      settle_on_current();
      return true;
  }
}

void Browser::down() {
  const uint32_t now = cursor_.recno();
  if (highlight_ + 1 < recnos_.size()) {
    if (recnos_[highlight_ + 1] != now) return refill(highlight_ + 1);  // the table changed under the window
    return move_highlight(highlight_ + 1);
  }
  if (recnos_.size() < rows_) {  // a blank row below the last record shown
    recnos_.push_back(now);
    texts_.push_back(cursor_.row());
    return move_highlight(recnos_.size() - 1);
  }
  scroll_rows(1);
  recnos_.erase(recnos_.begin());
  texts_.erase(texts_.begin());
  recnos_.push_back(now);
  texts_.push_back(cursor_.row());
  if (rows_ >= 2) paint_row(rows_ - 2, false);
  highlight_ = rows_ - 1;
  paint_row(highlight_, true);
}

void Browser::up() {
  const uint32_t now = cursor_.recno();
  if (highlight_ > 0) {
    if (recnos_[highlight_ - 1] != now) return refill(highlight_ - 1);
    return move_highlight(highlight_ - 1);
  }
  scroll_rows(-1);
  recnos_.insert(recnos_.begin(), now);
  texts_.insert(texts_.begin(), cursor_.row());
  if (recnos_.size() > rows_) {
    recnos_.pop_back();
    texts_.pop_back();
  }
  if (recnos_.size() >= 2) paint_row(1, false);
  highlight_ = 0;
  paint_row(0, true);
}

// A window down; when that reaches the last record the window ends with it,
// full of the records before it.
bool Browser::page_down() {
  const long moved = cursor_.skip(static_cast<long>(rows_));
  if (moved == 0) return false;
  if (static_cast<size_t>(moved) < rows_) {
    refill(rows_ - 1);
    return true;
  }
  refill(highlight_);
  if (recnos_.size() < rows_) refill(rows_ - 1 - (recnos_.size() - 1 - highlight_));
  return true;
}

bool Browser::page_up() {
  const long moved = cursor_.skip(-static_cast<long>(rows_));
  if (moved == 0) return false;
  refill(static_cast<size_t>(-moved) == rows_ ? highlight_ : 0);
  return true;
}

// Already on the first record, the window starts with it: nothing to read.
void Browser::first_record() {
  if (cursor_.skip(-1) == 0) return;
  cursor_.go_top();
  refill(0);
}

// Already on the last record of a full window, it is on the last row.
void Browser::last_record() {
  if (cursor_.skip(1) == 0 && recnos_.size() == rows_) return;
  cursor_.go_bottom();
  refill(rows_ - 1);
}

void Browser::window_first() {
  if (highlight_ == 0) return;
  if (cursor_.skip(-static_cast<long>(highlight_)) != -static_cast<long>(highlight_) ||
      cursor_.recno() != recnos_.front())
    return refill(0);
  move_highlight(0);
}

void Browser::window_last() {
  const size_t last = recnos_.size() - 1;
  if (highlight_ == last) return;
  const auto distance = static_cast<long>(last - highlight_);
  if (cursor_.skip(distance) != distance || cursor_.recno() != recnos_.back()) return refill(last);
  move_highlight(last);
}

void Browser::run() {
  colors_ = console_.screen().colors();
  paint_frame();
  refill(0, Fill::kFromCurrent);  // the current record on the first row
  for (;;) {
    int k = console_.poll_key();
    if (k == key::kNone) {
      // A pause in the keys: one idle call, then wait for the next key.
      if (!handle(call(empty_ ? BrowseMode::kEmpty : BrowseMode::kIdle))) return;
      k = console_.wait_key();
    }

    std::optional<BrowseMode> report;
    bool movement = true;
    const bool empty = empty_;
    switch (k) {
      case key::kDown:
        if (empty) break;
        if (cursor_.skip(1) == 1)
          down();
        else
          report = BrowseMode::kBottom;
        break;
      case key::kUp:
        if (empty) break;
        if (cursor_.skip(-1) == -1)
          up();
        else
          report = BrowseMode::kTop;
        break;
      case key::kPgDn:
        if (!empty && !page_down()) report = BrowseMode::kBottom;
        break;
      case key::kPgUp:
        if (!empty && !page_up()) report = BrowseMode::kTop;
        break;
      case key::kCtrlPgUp:
      case key::kCtrlHome:
        if (!empty) first_record();
        break;
      case key::kCtrlPgDn:
      case key::kCtrlEnd:
        if (!empty) last_record();
        break;
      case key::kHome:
        if (!empty) window_first();
        break;
      case key::kEnd:
        if (!empty) window_last();
        break;
      default:
        movement = false;
    }
    if (movement && empty) report = BrowseMode::kEmpty;
    if (!movement) report = BrowseMode::kKey;
    if (report && !handle(call(*report))) return;
  }
}

void browse(Console& console, BrowseCursor& cursor, BrowseArea area, std::string heading, char separator,
            BrowseAction action) {
  Browser(console, cursor, area, std::move(heading), separator, std::move(action)).run();
}

}  // namespace cw::ui
