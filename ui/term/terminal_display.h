#pragma once
// Shows the screen model on the terminal through curses. It keeps a copy
// of what the terminal shows and, on present(), hands curses only the cells
// that changed, then refreshes once; curses in turn sends only what differs
// from its own picture of the terminal. The whole screen is cleared and
// redrawn only on the first frame and after a resize.
//
// The model sits at the top-left of a larger terminal, the rest blank. A
// terminal smaller than 80x25 gets a message asking to enlarge it, and
// present() waits (typed keys are thrown away, as the user cannot see what
// they would do) until it is big enough, then redraws everything.
#include <array>
#include <cstdint>

#include "ui/console.h"
#include "ui/screen.h"
#include "ui/term/cell_style.h"
#include "ui/term/terminal_session.h"

namespace cw::term {

class TerminalDisplay final : public ui::Display {
 public:
  explicit TerminalDisplay(TerminalSession& session);

  void present(const ui::Screen& screen) override;
  bool is_color() const override { return session_.colors() > 0; }

  // Frames sent to the terminal and cells handed to curses, for tests and
  // benchmarks of the diffing.
  uint64_t frames_sent() const { return frames_sent_; }
  uint64_t cells_sent() const { return cells_sent_; }

 private:
  struct Glyph {
    wchar_t wch = L' ';
    bool line_drawing = false;  // drawn from the alternate character set
  };
  struct CursorState {
    int row = -1, col = -1, visibility = -1;
    friend bool operator==(const CursorState&, const CursorState&) = default;
  };

  void wait_for_room();
  void draw_cell(int row, int col, ui::Cell cell);
  CursorState cursor_for(const ui::Screen& screen) const;
  void apply_cursor(const CursorState& cursor);

  TerminalSession& session_;
  TerminalCaps caps_;
  std::array<Glyph, 256> glyphs_;
  std::array<CellLook, 256> looks_;
  ui::Screen shown_;
  bool shown_valid_ = false;
  uint64_t resizes_seen_ = 0;
  CursorState cursor_;
  bool can_hide_cursor_ = true;
  uint64_t frames_sent_ = 0;
  uint64_t cells_sent_ = 0;
};

}  // namespace cw::term
