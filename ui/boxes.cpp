/*
 * Draws framed text boxes into a Screen's cells, with titles, shadows and opening animations, plus
 * one centred line of text. Each box procedure fetches a frame set by number, passes it to the
 * frame and title helpers, and casts the shadow separately. Coordinates stay fractional through
 * the arithmetic and are cut to whole cells only as they reach the screen. The title goes on after
 * the frame, since it overwrites border or interior cells.
 */
#include "ui/boxes.h"

#include <algorithm>
#include <cmath>

namespace cw::ui {

namespace {

// Builds a string from character codes given as ints, because codes above 127 would be a narrowing
// error in a braced list of signed chars.
std::string chars(std::initializer_list<int> codes) {
  std::string out;
  for (int c : codes) out += static_cast<char>(static_cast<unsigned char>(c));
  return out;
}

void draw_box_frame(Screen& screen, Coord top, Coord left, Coord bottom, Coord right,
                    const std::string& frame) {
  screen.draw_frame(whole(top), whole(left), whole(bottom), whole(right), frame);
}

// Writes text in the current colour, dropping the characters that would fall
// left of column 0, so that a title wider than its box keeps its other
// characters where they belong instead of shifting right. A row off the
// screen (the divider of a box on the last rows) shows nothing rather than
// landing on the nearest row.
void write_from(Screen& screen, int row, int col, std::string_view text) {
  if (row < 0 || row >= kRows) return;
  if (col < 0) {
    const auto skip = static_cast<size_t>(-col);
    // Removing more characters than the view holds is undefined, so text lying wholly left of the
    // screen ends here. At column -3, ten characters lose three and the other seven start at
    // column 0.
    if (skip >= text.size()) return;
    text.remove_prefix(skip);
    col = 0;
  }
  screen.write(row, col, text);
}

void title_if_any(Screen& screen, Coord top, Coord left, Coord bottom, Coord right, const BoxStyle& style,
                  const std::string& frame) {
  if (style.title.empty()) return;
  box_title(screen, TitledBox{top, left, bottom, right, style.title, frame}, style.title_under_border);
}

}  // namespace

// Truncates toward zero, so 10.5 gives 10 and -0.5 gives 0, where rounding down would give -1.
int whole(Coord c) { return static_cast<int>(std::trunc(c)); }

std::string frame_set(int box_no) {
  switch (box_no) {
    case 1: return chars({201, 205, 187, 186, 188, 205, 200, 186, 32, 185, 204, 204, 185});
    case 2: return chars({218, 196, 191, 179, 217, 196, 192, 179, 32, 180, 195, 195, 180});
    case 3: return chars({213, 205, 184, 179, 190, 205, 212, 179, 32, 185, 204, 198, 181});
    case 4: return chars({214, 196, 183, 186, 189, 196, 211, 186, 32, 180, 195, 199, 182});
    case 5: return chars({219, 223, 219, 219, 219, 220, 219, 219, 32, 219, 219, 219, 219});
    default: return std::string(frame_pos::kLength, ' ');
  }
}

int box_title(Screen& screen, const TitledBox& box, bool use_xbar) {
  // A short set is padded with blanks, so indexing the bracket and divider positions below stays
  // within the string.
  const std::string frame = box.frame.size() >= frame_pos::kLength
                                ? box.frame
                                : box.frame + std::string(frame_pos::kLength - box.frame.size(), ' ');
  // The midpoint keeps its half until the final cut. For columns 10 to 20 the width is 11 and the
  // midpoint 15.5; a four-letter title then starts its bracketed text at column 15.5 - 2 - 2, cut
  // to 11, and fills columns 11 to 18.
  const Coord width = whole(box.right - box.left + 1);
  const Coord midpoint = box.left + width / 2;
  const int half_title = static_cast<int>(box.title.size() / 2);
  if (!use_xbar) {
    std::string text;
    text += frame[frame_pos::kTitleLeft];
    text += ' ';
    text += box.title;
    text += ' ';
    text += frame[frame_pos::kTitleRight];
    write_from(screen, whole(box.top), whole(midpoint - half_title - 2), text);
  } else {
    write_from(screen, whole(box.top) + 1, whole(midpoint - half_title), box.title);
    // Columns strictly between the sides: 9 for a box from 10 to 20. The floor of zero matters
    // because a negative count cast to size_t would ask for an enormous string.
    const int inner = std::max(0, whole(box.right - box.left - 1));
    std::string divider;
    divider += frame[frame_pos::kDividerLeft];
    divider += std::string(static_cast<size_t>(inner), frame[frame_pos::kTop]);
    divider += frame[frame_pos::kDividerRight];
    write_from(screen, whole(box.top) + 2, whole(box.left), divider);
  }
  return 0;
}

void recolor_rect(Screen& screen, Coord top_c, Coord left_c, Coord bottom_c, Coord right_c, int attr) {
  // A negative coordinate wraps high: a top of -1 becomes 255 and fails the range test below, so
  // nothing is recoloured.
  auto low_byte = [](int v) { return v & 0xFF; };
  const int top = low_byte(whole(top_c));
  const int left = low_byte(whole(left_c));
  const int bottom = low_byte(whole(bottom_c));
  const int right = low_byte(whole(right_c));
  if (top >= kRows - 1 || left >= kCols - 1 || bottom < top || right < left) return;
  screen.set_attr_rect(top, left, bottom, right, static_cast<uint8_t>(low_byte(attr)));
}

// The strips reach one row below and two columns right of the box, so the furthest edges that
// pass, 23 and 77, put the shadow on row 24 and columns 78 and 79.
bool shadow_fits(Coord bottom, Coord right) { return bottom < kRows - 1 && right < kCols - 2; }

void draw_shadow(Screen& screen, Coord top, Coord left, Coord bottom, Coord right) {
  // For rows 5 to 8 and columns 10 to 20, this strip covers rows 6 to 9 in columns 21 and 22, and
  // the next covers row 9 from column 12 to 22. The shared corner simply gets the same attribute
  // twice.
  recolor_rect(screen, top + 1, right + 1, bottom + 1, right + 2, kShadowAttr);
  recolor_rect(screen, std::min<Coord>(bottom + 1, kRows - 2), left + 2, bottom + 1, right + 2, kShadowAttr);
}

int exploding_box(Console& console, Coord top, Coord left, Coord bottom, Coord right, const BoxStyle& style) {
  Screen& screen = console.screen();
  const char fill_char = style.fill.empty() ? ' ' : style.fill[0];
  const std::string set = frame_set(style.frame);
  const int delay = style.delay;
  // Only the fill position is replaced; borders, brackets and divider ends keep their places in
  // the set.
  const std::string frame = set.substr(0, frame_pos::kFill) + fill_char + set.substr(frame_pos::kFill + 1);

  if (console.is_color() && delay > 0) {
    const int half_height = whole((bottom - top + 1) / 2);
    const int half_width = whole((right - left + 1) / 2);
    const int steps = std::max(half_height, half_width);
    // Both pairs of edges start at the centre. Rows 5 to 11 give a half height of 3, so top and
    // bottom both start at 8.
    Coord t_top = top + half_height, t_bottom = bottom - half_height;
    Coord t_left = left + half_width, t_right = right - half_width;
    for (int step = 1; step <= steps; ++step) {
      draw_box_frame(screen, t_top, t_left, t_bottom, t_right, frame);
      console.pause(delay);
      // The shorter dimension stops growing first while the longer one continues. Each stops one
      // cell short of the real edge, rows 6 and 10 in that example, and the full-size draw after
      // the loop completes the box.
      if (step < half_height) {
        t_top -= 1;
        t_bottom += 1;
      }
      if (step < half_width) {
        t_left -= 1;
        t_right += 1;
      }
    }
  }
  // The shadow goes down before the final frame, so the box is drawn over it.
  if (style.shadow && console.is_color() && shadow_fits(bottom, right))
    draw_shadow(screen, top, left, bottom, right);
  draw_box_frame(screen, top, left, bottom, right, frame);
  title_if_any(screen, top, left, bottom, right, style, frame);
  return 0;
}

int unrolling_box(Console& console, Coord top, Coord left, Coord bottom, Coord right, const BoxStyle& style) {
  Screen& screen = console.screen();
  const std::string frame = frame_set(style.frame);
  for (Coord row = top; row <= bottom; row += 1) {
    // Each pass redraws the box from its top edge with the bottom border one row lower, so the
    // last pass leaves the finished frame.
    draw_box_frame(screen, top, left, row, right, frame);
    console.pause(style.delay);
  }
  if (style.shadow && shadow_fits(bottom, right)) draw_shadow(screen, top, left, bottom, right);
  title_if_any(screen, top, left, bottom, right, style, frame);
  return 0;
}

int shadowed_box(Screen& screen, Coord top, Coord left, Coord bottom, Coord right, const BoxStyle& style) {
  const std::string frame = frame_set(style.frame);
  if (shadow_fits(bottom, right)) draw_shadow(screen, top, left, bottom, right);
  draw_box_frame(screen, top, left, bottom, right, frame);
  title_if_any(screen, top, left, bottom, right, style, frame);
  return 0;
}

std::string center(Screen& screen, int row, std::string_view text, int row_len) {
  const int spare = row_len - static_cast<int>(text.size());
  // Rounded down, also for a text longer than the row; such a text starts
  // at column 0 rather than off the screen.
  const int col = spare >= 0 ? spare / 2 : -((1 - spare) / 2);
  screen.write(row, std::max(col, 0), text);
  return "";
}

}  // namespace cw::ui
