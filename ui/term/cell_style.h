#pragma once
// How a PC attribute byte (bits 0-3 foreground, 4-6 background, 7 blink)
// looks on a given terminal. Pure: the display turns the result into
// ncurses attributes and colour pairs.
#include <cstdint>

namespace cw::term {

// What the terminal can do, as far as the mapping cares.
struct TerminalCaps {
  // Colours usable for text: 16 (bright foregrounds are colours 8-15),
  // 8 (bright foregrounds become bold), 0 for a monochrome terminal.
  int colors = 16;
  // Whether the terminal can blink. Without it, on 16 colours, a blinking
  // cell gets a bright background instead so it still stands out.
  bool can_blink = true;
};

// The colour-pair count the display needs for a number of colours.
int color_pairs_needed(int colors);

// Text colours usable on a terminal reporting `colors` colours and
// `pairs` colour pairs: 16, 8 or 0.
int usable_colors(int colors, int pairs);

struct CellLook {
  // Terminal colour numbers (curses order: 0 black, 1 red, 2 green,
  // 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, +8 bright), or -1 on a
  // monochrome terminal.
  int fg = -1;
  int bg = -1;
  // The colour pair that holds fg/bg; 0 on a monochrome terminal.
  int pair = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

CellLook look_for(uint8_t attr, const TerminalCaps& caps);

// The terminal colour number of a PC colour 0-15 (PC order: 0 black,
// 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey).
int terminal_color_of(int pc_color);

// The pair number holding fg/bg (terminal colour numbers below `colors`).
// Pair 0 is the terminal's default pair, set up as white on black, so the
// common 0x07 costs no colour change; all pairs fit in 0..colors*colors-1.
int pair_number(int fg, int bg, int colors);

}  // namespace cw::term
