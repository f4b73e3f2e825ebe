#pragma once
// Framed boxes: the frame character sets, the three box procedures (exbox
// grows out of its centre, dropbox unrolls downwards, shadowbox always casts
// a shadow), titles in or under the top border, the shadow, and centred text.
//
// Coordinates are doubles because the pop-ups compute their columns by
// halving, so a column may end in one half; every drawing operation uses the
// whole part. Optional parameters whose default depends on whether the caller
// passed them (not on their value) are std::optional.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/console.h"
#include "ui/screen.h"

namespace cw::ui {

using Coord = double;

// The whole part of a coordinate, dropping a fraction of one half.
int whole(Coord c);

// Positions (0-based) in a 13-character frame set.
namespace frame_pos {
constexpr int kTopLeft = 0;
constexpr int kTop = 1;
constexpr int kFill = 8;
constexpr int kTitleLeft = 9;
constexpr int kTitleRight = 10;
constexpr int kDividerLeft = 11;
constexpr int kDividerRight = 12;
constexpr int kLength = 13;
}  // namespace frame_pos

// Dark grey on black: a shadow darkens the cells it falls on.
constexpr uint8_t kShadowAttr = 8;

// The 13-character frame set of box types 1-5 (code page 437): eight frame
// characters clockwise from the top-left corner, the fill, the two title
// brackets and the two ends of a title divider. Any other number gives 13
// blanks, so the box becomes a blank rectangle.
std::string boxtype(int box_no);

// The box a title belongs to, as BOX_TITLE reads it.
struct TitledBox {
  Coord top = 0, left = 0, bottom = 0, right = 0;
  std::string title;
  std::string frame;  // the 13-character set
};

// Writes the title of `box` in the current colour. Without the divider the
// title stands between brackets in the top border; with it the title goes on
// the row under the border and a divider line joining both sides goes under
// it. Returns 0.
int box_title(Screen& screen, const TitledBox& box, bool use_xbar = false);

// Sets the attribute of the cells of a rectangle, keeping their characters.
// Each argument is taken as a whole number cut to its low byte; a top row of
// 24 or more, a left column of 79 or more, or an inverted rectangle changes
// nothing.
void setattr(Screen& screen, Coord top, Coord left, Coord bottom, Coord right, int attr);

// A box casts a shadow only when there is room for it: bottom above row 24
// and right edge left of column 78.
bool shadow_fits(Coord bottom, Coord right);
// The shadow of a box: a two-column strip along its right side and a
// one-row strip under it, one row down and two columns right.
void draw_shadow(Screen& screen, Coord top, Coord left, Coord bottom, Coord right);

// The general box. `delay` > 0 on a colour display makes it grow out of its
// centre, one console.pause(delay) per frame. `fill`: when passed, its first
// character (a blank if empty) fills the interior; when left out, a blank.
// The shadow is drawn only on colour displays. `xbar` is a switch by
// presence: passed with any value, the title gets the divider layout.
// Drawn in the current colour. Returns 0.
int exbox(Console& console, Coord top, Coord left, Coord bottom, Coord right, int box_no, int delay,
          std::optional<std::string> fill = std::nullopt, bool shadow = false,
          const std::string& title = "", std::optional<bool> xbar = std::nullopt);

// A box that unrolls downwards from its top edge, one row per frame, on
// colour and monochrome displays alike; the shadow is drawn after the box.
int dropbox(Console& console, Coord top, Coord left, Coord bottom, Coord right, int box_no = 1,
            int delay = 15, bool shadow = false, const std::string& title = "",
            std::optional<bool> xbar = std::nullopt);

// A box that always casts its shadow when there is room, on any display.
int shadowbox(Screen& screen, Coord top, Coord left, Coord bottom, Coord right, int box_no = 1,
              const std::string& title = "", std::optional<bool> xbar = std::nullopt);

// Writes `text` on `row` starting in column (row_len - length) / 2 rounded
// down, in the current colour (column 0 for a text longer than the row).
// Returns an empty text.
std::string center(Screen& screen, int row, std::string_view text, int row_len = 80);

}  // namespace cw::ui
