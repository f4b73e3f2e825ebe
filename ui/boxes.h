#pragma once
// Framed boxes: the frame character sets, the three box procedures
// (exploding_box grows out of its centre, unrolling_box unrolls downwards,
// shadowed_box always casts a shadow), titles in or under the top border,
// the shadow, and centred text.
//
// Coordinates are doubles because the pop-ups compute their columns by
// halving, so a column may end in one half; every drawing operation uses the
// whole part. How a box looks (frame, animation, fill, shadow, title) is a
// BoxStyle.
#include <cstdint>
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

// The frames of box types 1-5 (MBOX_NO), by the lines they are drawn with.
enum class Frame {
  kNone = 0,             // no lines: a blank rectangle
  kDouble = 1,           // double lines all round
  kSingle = 2,           // single lines all round
  kDoubleTopBottom = 3,  // double lines across, single lines down
  kDoubleSides = 4,      // single lines across, double lines down
  kBlock = 5,            // solid blocks
};

// BOXTYPE. The 13-character frame set of box types 1-5 (code page 437): eight frame
// characters clockwise from the top-left corner, the fill, the two title
// brackets and the two ends of a title divider. Any other number gives 13
// blanks, so the box becomes a blank rectangle.
std::string frame_set(int box_no);
inline std::string frame_set(Frame frame) { return frame_set(static_cast<int>(frame)); }

// The box a title belongs to, as box_title (BOX_TITLE) reads it.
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

// SETATTR. Sets the attribute of the cells of a rectangle, keeping their
// characters.
// Each argument is taken as a whole number cut to its low byte; a top row of
// 24 or more, a left column of 79 or more, or an inverted rectangle changes
// nothing.
void recolor_rect(Screen& screen, Coord top, Coord left, Coord bottom, Coord right, int attr);

// A box casts a shadow only when there is room for it: bottom above row 24
// and right edge left of column 78.
bool shadow_fits(Coord bottom, Coord right);
// The shadow of a box: a two-column strip along its right side and a
// one-row strip under it, one row down and two columns right.
void draw_shadow(Screen& screen, Coord top, Coord left, Coord bottom, Coord right);

// How a box is drawn. Every field has the value most boxes want, so a
// caller names only what differs: ui::BoxStyle{.frame = ui::Frame::kDoubleSides, .shadow = true}.
struct BoxStyle {
  Frame frame = Frame::kDouble;     // the frame set (frame_set); any other value, a blank frame
  int delay = 0;                    // pause units per animation frame; 0 draws the box at once
  std::string fill = {};            // its first character fills the interior; empty: a blank
  bool shadow = false;              // whether the box casts a shadow
  std::string title = {};           // empty: no title
  bool title_under_border = false;  // the title on the row under the top border, a divider under it
};

// EXBOX, the general box. A `delay` on a colour display makes it grow out of its
// centre, one console.pause(delay) per frame. The shadow is drawn only on
// colour displays. Drawn in the current colour. Returns 0.
int exploding_box(Console& console, Coord top, Coord left, Coord bottom, Coord right, const BoxStyle& style);

// The delay of a box that unrolls, unless the caller gives another.
inline constexpr int kUnrollDelay = 15;

// DROPBOX. A box that unrolls downwards from its top edge, one row per frame, on
// colour and monochrome displays alike; the shadow is drawn after the box.
// The fill is not used.
int unrolling_box(Console& console, Coord top, Coord left, Coord bottom, Coord right,
                  const BoxStyle& style = {.delay = kUnrollDelay});

// SHADOWBOX. A box that always casts its shadow when there is room, on any display,
// drawn at once (the style's delay, fill and shadow are not used).
int shadowed_box(Screen& screen, Coord top, Coord left, Coord bottom, Coord right, const BoxStyle& style = {});

// CENTER. Writes `text` on `row` starting in column (row_len - length) / 2 rounded
// down, in the current colour (column 0 for a text longer than the row).
// Returns an empty text.
std::string center(Screen& screen, int row, std::string_view text, int row_len = 80);

}  // namespace cw::ui
