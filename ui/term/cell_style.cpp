#include "ui/term/cell_style.h"

namespace cw::term {

namespace {

constexpr int kPcToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Relative brightness of the eight PC base colours (luma, in percent), to
// tell a light background from a dark one on a monochrome terminal.
constexpr int kPcLuma[8] = {0, 11, 59, 70, 30, 41, 89, 100};

}  // namespace

int color_pairs_needed(int colors) { return colors * colors; }

int usable_colors(int colors, int pairs) {
  if (colors >= 16 && pairs >= color_pairs_needed(16)) return 16;
  if (colors >= 8 && pairs >= color_pairs_needed(8)) return 8;
  return 0;
}

int terminal_color_of(int pc_color) { return kPcToTerminal[pc_color & 7] + (pc_color & 8); }

int pair_number(int fg, int bg, int colors) {
  // Pair fg*colors+bg, with white on black and black on black swapping
  // places so that white on black is pair 0.
  const int index = fg * colors + bg;
  const int white_on_black = 7 * colors;
  if (index == white_on_black) return 0;
  if (index == 0) return white_on_black;
  return index;
}

CellLook look_for(uint8_t attr, const TerminalCaps& caps) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  const bool bright = (fg & 0x08) != 0;
  CellLook look;

  if (caps.colors <= 0) {
    // Monochrome, as the PC monochrome adapter showed attributes: a
    // background lighter than the text is reverse video, bright is bold,
    // blue on black (attribute 1) is underlined.
    look.reverse = kPcLuma[bg] > kPcLuma[fg & 7];
    look.underline = !look.reverse && (fg & 7) == 1 && bg == 0;
    look.bold = bright;
    look.blink = blink;
    return look;
  }

  int term_bg = terminal_color_of(bg);
  if (caps.colors >= 16) {
    look.fg = terminal_color_of(fg);
    if (blink && !caps.can_blink) {
      term_bg += 8;  // no blink here: a bright background marks the cell
    } else {
      look.blink = blink;
    }
  } else {
    look.fg = terminal_color_of(fg & 7);
    look.bold = bright;
    look.blink = blink;
  }
  look.bg = term_bg;
  look.pair = pair_number(look.fg, look.bg, caps.colors);
  return look;
}

}  // namespace cw::term
