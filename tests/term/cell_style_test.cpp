/*
 * Checks how a PC text attribute byte is turned into a terminal look on 16-colour, 8-colour and
 * monochrome terminals. A table of attributes with their expected looks drives one parameterized
 * test. Separate tests cover what that look rests on: the numbering of colour pairs, the number of
 * colours a terminal can really use, and the reordering from PC to terminal colours.
 */
#include "ui/term/cell_style.h"

#include <gtest/gtest.h>

#include <ostream>

#include <set>

namespace cw::term {
namespace {

struct StyleCase {
  const char* what;
  uint8_t attr;
  TerminalCaps caps;
  int fg, bg;
  bool bold, blink, reverse, underline;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StyleCase; without it a failure would print the raw bytes of the case.
void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.what; }


// The first value is the number of colours (0 for monochrome), the second whether the terminal can
// blink.
constexpr TerminalCaps k16{16, true};
constexpr TerminalCaps k16NoBlink{16, false};
constexpr TerminalCaps k8{8, true};
constexpr TerminalCaps kMono{0, true};

// Expected colours are in terminal order. In 0x1E the low digit 14 is PC yellow, terminal 11, and
// the high digit 1 is PC blue, terminal 4; with 8 colours the 11 becomes 3 and bold. The top bit
// is blink, but without blink 0x9F has the background 9, terminal 12. Monochrome looks have no
// colours, hence -1.
const StyleCase kStyles[] = {
    // 16 colours: bright foregrounds are colours 8-15.
    {"white on black", 0x07, k16, 7, 0, false, false, false, false},
    {"bright yellow on blue", 0x1E, k16, 11, 4, false, false, false, false},
    {"bright white on red", 0x4F, k16, 15, 1, false, false, false, false},
    {"black on white", 0x70, k16, 0, 7, false, false, false, false},
    {"black on cyan", 0x30, k16, 0, 6, false, false, false, false},
    {"brown on magenta", 0x56, k16, 3, 5, false, false, false, false},
    {"dark grey on green", 0x28, k16, 8, 2, false, false, false, false},
    {"blinking bright white", 0x8F, k16, 15, 0, false, true, false, false},
    {"blink without blink: bright background", 0x9F, k16NoBlink, 15, 12, false, false, false, false},
    // 8 colours: bright is bold.
    {"8 colours: bright yellow on blue", 0x1E, k8, 3, 4, true, false, false, false},
    {"8 colours: bright white", 0x0F, k8, 7, 0, true, false, false, false},
    {"8 colours: blink", 0x87, k8, 7, 0, false, true, false, false},
    // Monochrome: as the PC monochrome adapter.
    {"mono normal", 0x07, kMono, -1, -1, false, false, false, false},
    {"mono inverse", 0x70, kMono, -1, -1, false, false, true, false},
    {"mono bright", 0x0F, kMono, -1, -1, true, false, false, false},
    {"mono underline", 0x01, kMono, -1, -1, false, false, false, true},
    {"mono bright underline", 0x09, kMono, -1, -1, true, false, false, true},
    {"mono blink", 0x87, kMono, -1, -1, false, true, false, false},
    {"mono white on blue is normal", 0x1F, kMono, -1, -1, true, false, false, false},
    {"mono red on white is reverse", 0x74, kMono, -1, -1, false, false, true, false},
    {"mono black on cyan is reverse", 0x30, kMono, -1, -1, false, false, true, false},
    {"mono blue on white is reverse, not underline", 0x71, kMono, -1, -1, false, false, true, false},
};

class CellStyleCases : public ::testing::TestWithParam<StyleCase> {};

TEST_P(CellStyleCases, MapsTheAttribute) {
  const StyleCase& c = GetParam();
  const CellLook look = look_for(c.attr, c.caps);
  EXPECT_EQ(look.fg, c.fg);
  EXPECT_EQ(look.bg, c.bg);
  EXPECT_EQ(look.bold, c.bold);
  EXPECT_EQ(look.blink, c.blink);
  EXPECT_EQ(look.reverse, c.reverse);
  EXPECT_EQ(look.underline, c.underline);
  if (c.caps.colors > 0) {
    // The pair is worked out from the look's own colours, so this holds the two together;
    // monochrome has to stay on pair 0.
    EXPECT_EQ(look.pair, pair_number(look.fg, look.bg, c.caps.colors));
  } else {
    EXPECT_EQ(look.pair, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Attributes, CellStyleCases, ::testing::ValuesIn(kStyles),
                         [](const ::testing::TestParamInfo<StyleCase>& info) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique, so two descriptions that differ only in punctuation would
                           // clash.
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(CellStyle, PairsAreDistinctAndWhiteOnBlackIsPairZero) {
  for (int colors : {8, 16}) {
    std::set<int> pairs;
    for (int fg = 0; fg < colors; ++fg)
      for (int bg = 0; bg < colors; ++bg) {
        const int p = pair_number(fg, bg, colors);
        EXPECT_GE(p, 0);
        EXPECT_LT(p, color_pairs_needed(colors));
        // insert() reports false for a number already given to another combination.
        EXPECT_TRUE(pairs.insert(p).second) << colors << " colours: " << fg << "/" << bg;
      }
    EXPECT_EQ(pair_number(7, 0, colors), 0);
  }
}

TEST(CellStyle, UsableColoursFollowColoursAndPairs) {
  struct Case { int colors, pairs, usable; };
  // A full set needs colours times colours pairs: 16 colours with only 64 pairs fall back to 8 (8
  // x 8 = 64), and with 63 pairs colour is given up altogether.
  const Case cases[] = {{256, 65536, 16}, {16, 256, 16}, {16, 64, 8}, {8, 64, 8}, {8, 63, 0}, {0, 0, 0}, {2, 4, 0}};
  for (const Case& c : cases) EXPECT_EQ(usable_colors(c.colors, c.pairs), c.usable) << c.colors << "/" << c.pairs;
}

TEST(CellStyle, PcColoursBecomeTerminalColours) {
  // PC: black blue green cyan red magenta brown grey; terminal: black red
  // green yellow blue magenta cyan white.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  // The mapping swaps the bits worth 1 and 4 (blue and red) and keeps those worth 2 and 8: 14
  // (1110) becomes 11 (1011).
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(terminal_color_of(pc), expected[pc]) << pc;
}

}  // namespace
}  // namespace cw::term
