#pragma once
// The table browser: one column of a table, one record per row in index
// order, a highlight bar on the current record, and an action function that
// the browser calls for every key it does not handle itself.
//
// Layout inside the given rectangle: the heading on the first row, the
// separator character across the second, the records below. The browser
// starts with the current record on the first record row. Records and
// heading are cut or blank-padded to the rectangle's width; rows after the
// last record are blank. Everything is drawn in the colour pair current when
// the browse starts: rows in the standard colour, the highlight in the
// enhanced colour. While the action function runs, the screen cursor stands
// at the start of the highlighted row.
//
// Keys handled inside:
//   Up, Down             one record
//   PgUp, PgDn           one window of records (to the first or last record
//                        when fewer are left)
//   Home, End            the first or last record shown in the window
//   Ctrl-Home, Ctrl-PgUp the first record
//   Ctrl-End, Ctrl-PgDn  the last record (Ctrl-End is the same key as Ctrl-W)
// Every other key (Left and Right included) goes to the action function
// with mode kKey; the key is the console's last key. A move above the first
// record calls it with kTop, below the last with kBottom; any key in an
// empty table that is not for the action function calls it with kEmpty.
// When no key is pending the browser calls it once with kIdle (kEmpty for
// an empty table) and then waits for a key; keys pushed into the console's
// buffer count as pending, so Enter handled as "push Left, Down" moves one
// record down without an idle call between.
//
// The action's result: kLeave ends the browse; kContinue goes on, with the
// highlight following the current record when the action moved it (a record
// outside the window is shown on the highlighted row with its neighbours);
// kReread re-reads the window with the current record on the highlighted
// row. A current record past the end counts as the last. A window read
// again never leaves blank rows below the last record while records lie
// above its first row: it is filled from the top, ending with the last
// record, and the current record is highlighted where it then stands (so a
// copy made on the top row shows below its source).
//
// Only the records of the window are ever read: a key costs the same in a
// table of ten records and in one of a million. Moving the highlight
// rewrites two rows; scrolling by one shifts the rows of the screen model.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/console.h"

namespace cw::ui {

// The record cursor the browser walks, in index order. The data layer
// adapts its tables to it; tests use an in-memory one.
class BrowseCursor {
 public:
  virtual ~BrowseCursor() = default;
  // First and last record in index order; past the end when the table is empty.
  virtual void go_top() = 0;
  virtual void go_bottom() = 0;
  // Moves n records forward (back when negative) and returns how many it
  // moved, with the sign of n. It stops on the first or last record and
  // never leaves the cursor past the end; from past the end it counts from
  // the last record.
  virtual long skip(long n) = 0;
  // Past the last record (always so in an empty table).
  virtual bool eof() const = 0;
  virtual uint32_t recno() const = 0;
  virtual void go_to(uint32_t recno) = 0;
  // The browse column's text for the current record.
  virtual std::string row() = 0;
};

// The status the browser hands its action function.
enum class BrowseMode : int { kIdle = 0, kTop = 1, kBottom = 2, kEmpty = 3, kKey = 4 };
// What the action function asks the browser to do.
enum class BrowseResult : int { kLeave = 0, kContinue = 1, kReread = 2 };
// (mode, column number) -> result; the column number is 1.
using BrowseAction = std::function<BrowseResult(BrowseMode mode, int column)>;

// The rectangle the browse fills: the area inside a frame.
struct BrowseArea {
  int top = 0, left = 0, bottom = 0, right = 0;
};

class Browser {
 public:
  Browser(Console& console, BrowseCursor& cursor, BrowseArea area, std::string heading, char separator,
          BrowseAction action);

  // Runs until the action function returns kLeave. The cursor is left on
  // the highlighted record.
  void run();

  // The screen row of the highlighted record (CUR_ROW of the forms drawn
  // over it), and its index within the window.
  int highlight_screen_row() const { return first_record_row() + static_cast<int>(highlight_); }
  size_t highlight_index() const { return highlight_; }
  // Records in the window; rows below them are blank.
  size_t rows_filled() const { return recnos_.size(); }
  size_t window_rows() const { return rows_; }

 private:
  int first_record_row() const { return area_.top + 2; }
  int width() const;
  void paint_frame();
  void paint_row(size_t index, bool highlighted);
  void paint_all();
  void blank_row(size_t index);
  void scroll_rows(int by);
  // How a window is filled: from the current record on (the first
  // window), or whole, so that no blank row stands below the last record
  // while records lie above the first row (every re-read).
  enum class Fill { kFromCurrent, kWhole };
  // Fills the window around the current record, which goes on row `anchor`
  // (or higher when fewer records lie before it, or, filling whole, lower
  // when fewer lie after it), and paints it.
  void refill(size_t anchor, Fill fill = Fill::kWhole);
  void move_highlight(size_t to);
  void settle_on_current();
  bool at_eof_or_empty();
  BrowseResult call(BrowseMode mode);
  bool handle(BrowseResult result);

  // The moves after the cursor has moved one record.
  void down();
  void up();
  // false when the cursor could not move at all.
  bool page_down();
  bool page_up();
  void first_record();
  void last_record();
  void window_first();
  void window_last();

  Console& console_;
  BrowseCursor& cursor_;
  BrowseArea area_;
  std::string heading_;
  char separator_;
  BrowseAction action_;
  ColorPair colors_;
  size_t rows_ = 1;
  // The window: record numbers and texts of the rows shown, the highlight.
  std::vector<uint32_t> recnos_;
  std::vector<std::string> texts_;
  size_t highlight_ = 0;
  bool empty_ = false;
};

// Runs one browse of the cursor's records in the area until the action
// leaves it.
void browse(Console& console, BrowseCursor& cursor, BrowseArea area, std::string heading, char separator,
            BrowseAction action);

}  // namespace cw::ui
