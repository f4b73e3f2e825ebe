#include "ui/term/terminal_display.h"

#include <curses.h>

#include <cwchar>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "ui/term/screen_diff.h"
#include "ui/term/size_notice.h"

namespace cw::term {

namespace {

attr_t curses_attributes(const CellLook& look) {
  attr_t a = A_NORMAL;
  if (look.bold) a |= A_BOLD;
  if (look.blink) a |= A_BLINK;
  if (look.reverse) a |= A_REVERSE;
  if (look.underline) a |= A_UNDERLINE;
  return a;
}

}  // namespace

TerminalDisplay::TerminalDisplay(TerminalSession& session) : session_(session) {
  caps_.colors = session.colors();
  caps_.can_blink = session.can_blink();
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    Glyph& g = glyphs_[b];
    if (session.utf8()) {
      const auto wch = static_cast<wchar_t>(cp437_to_unicode(byte));
      // A glyph the locale thinks is not one column wide would shift the
      // rest of the row; such a glyph is drawn as its ASCII stand-in.
      g.wch = wcwidth(wch) == 1 ? wch : static_cast<wchar_t>(cp437_to_ascii(byte));
    } else if (const char letter = cp437_to_line_drawing(byte)) {
      g = {static_cast<wchar_t>(letter), true};
    } else {
      g.wch = static_cast<wchar_t>(cp437_to_ascii(byte));
    }
    looks_[b] = look_for(byte, caps_);
  }
}

TerminalDisplay::CursorState TerminalDisplay::cursor_for(const ui::Screen& screen) const {
  if (!screen.cursor_shown()) return {-1, -1, 0};
  // A cursor three or more scan lines tall (the insert-mode block) is the
  // terminal's "very visible" cursor; the usual underline is the normal one.
  const bool tall = screen.cursor_end() - screen.cursor_start() >= 3;
  return {screen.cursor_row(), screen.cursor_col(), tall ? 2 : 1};
}

void TerminalDisplay::apply_cursor(const CursorState& cursor) {
  if (cursor.visibility != cursor_.visibility) {
    const int result = curs_set(cursor.visibility);
    if (result == ERR && cursor.visibility == 2) curs_set(1);
    if (cursor.visibility == 0) can_hide_cursor_ = result != ERR;
  }
  if (cursor.visibility == 0 && can_hide_cursor_) {
    leaveok(stdscr, TRUE);  // curses need not move a hidden cursor at all
  } else if (cursor.visibility == 0) {
    // A terminal that cannot hide its cursor: park it in the corner, out
    // of the way, instead of leaving it wherever the last cell was drawn.
    leaveok(stdscr, FALSE);
    wmove(stdscr, ui::kRows - 1, ui::kCols - 1);
  } else {
    leaveok(stdscr, FALSE);
    wmove(stdscr, cursor.row, cursor.col);
  }
  cursor_ = cursor;
}

void TerminalDisplay::wait_for_room() {
  while (!terminal_big_enough(session_.rows(), session_.cols())) {
    const int rows = session_.rows(), cols = session_.cols();
    werase(stdscr);
    clearok(curscr, TRUE);
    const std::vector<std::string> lines = size_notice_lines(rows, cols);
    const int top = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
    for (size_t i = 0; i < lines.size(); ++i) {
      const int len = static_cast<int>(lines[i].size());
      mvwaddnstr(stdscr, top + static_cast<int>(i), std::max(0, (cols - len) / 2), lines[i].c_str(), len);
    }
    curs_set(0);
    leaveok(stdscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
    for (;;) {
      const TerminalSession::Wake wake = session_.wait(-1);
      if (wake == TerminalSession::Wake::kResize && session_.take_resize()) break;
      if (wake == TerminalSession::Wake::kInput) {
        session_.read_available();  // typed blind: thrown away
        doupdate();  // finish the message if typing cut its output short
      }
    }
  }
  resizes_seen_ = session_.resize_count();
  shown_valid_ = false;
  cursor_ = {};
}

void TerminalDisplay::present(const ui::Screen& screen) {
  if (!session_.active()) return;
  session_.take_resize();
  if (session_.resize_count() != resizes_seen_) {
    resizes_seen_ = session_.resize_count();
    shown_valid_ = false;
  }
  if (!terminal_big_enough(session_.rows(), session_.cols())) wait_for_room();

  const bool full = !shown_valid_;
  const std::vector<CellRun> runs = full ? all_runs() : changed_runs(shown_, screen);
  if (full) {
    werase(stdscr);  // blanks what lies beyond 80x25 on a larger terminal
    clearok(curscr, TRUE);
    cursor_ = {};
  }
  cchar_t line[ui::kCols];
  for (const CellRun& run : runs) {
    for (int i = 0; i < run.length; ++i) {
      const ui::Cell cell = screen.at(run.row, run.col + i);
      const Glyph& glyph = glyphs_[cell.ch];
      const CellLook& look = looks_[cell.attr];
      attr_t attrs = curses_attributes(look);
      if (glyph.line_drawing) attrs |= A_ALTCHARSET;
      const wchar_t text[2] = {glyph.wch, L'\0'};
      setcchar(&line[i], text, attrs, static_cast<short>(look.pair), nullptr);
    }
    mvwadd_wchnstr(stdscr, run.row, run.col, line, run.length);
    cells_sent_ += static_cast<uint64_t>(run.length);
  }
  const CursorState cursor = cursor_for(screen);
  const bool changed = full || !runs.empty() || !(cursor == cursor_);
  apply_cursor(cursor);
  // Always refresh, even with nothing new: when typing ahead made curses
  // stop a frame short, this finishes it.
  wnoutrefresh(stdscr);
  doupdate();
  if (changed) ++frames_sent_;
  shown_ = screen;
  shown_valid_ = true;
}

}  // namespace cw::term
