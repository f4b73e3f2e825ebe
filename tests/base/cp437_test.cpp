/*
 * Checks the code page 437 conversions in both directions: byte to UTF-8 or code point, code point
 * back to byte, and the fallbacks to ASCII and to line-drawing letters. Fixed examples pin single
 * glyphs, while loops over the byte range check rules such as printability, width and uniqueness.
 */
#include "base/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <cwctype>
#include <set>
#include <string>

namespace cw {
namespace {

TEST(Cp437, BoxShadeAndBlockGlyphs) {
  struct Case { uint8_t byte; const char* glyph; };
  const Case cases[] = {
      {0xC9, "╔"}, {0xCD, "═"}, {0xBB, "╗"}, {0xBA, "║"}, {0xBC, "╝"}, {0xC8, "╚"},
      {0xDA, "┌"}, {0xC4, "─"}, {0xBF, "┐"}, {0xB3, "│"}, {0xD9, "┘"}, {0xC0, "└"},
      {0xC5, "┼"}, {0xCE, "╬"}, {0xD1, "╤"}, {0xC7, "╟"}, {0xB5, "╡"}, {0xD6, "╓"},
      {0xB0, "░"}, {0xB1, "▒"}, {0xB2, "▓"}, {0xDB, "█"}, {0xDC, "▄"}, {0xDF, "▀"},
      {0xDD, "▌"}, {0xDE, "▐"}, {0xFE, "■"},
      {0x82, "é"}, {0x9C, "£"}, {0xE1, "ß"}, {0xF8, "°"}, {0xAB, "½"}, {0xE3, "π"}, {0xFF, "\u00A0"},
  };
  // The byte is cast to int because a uint8_t would be streamed as a character.
  for (const Case& c : cases) EXPECT_EQ(cp437_to_utf8(c.byte), c.glyph) << std::hex << int(c.byte);
}

// These bytes show as pictures and not as control codes. Byte 0 is left out of the loop because it
// shows as a blank.
TEST(Cp437, ControlRangeShowsThePcSymbols) {
  std::string shown;
  for (int b = 1; b < 0x20; ++b) shown += cp437_to_utf8(static_cast<uint8_t>(b));
  EXPECT_EQ(shown, "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  EXPECT_EQ(cp437_to_utf8(0x7F), "⌂");
  EXPECT_EQ(cp437_to_utf8(0x00), " ");
}

TEST(Cp437, AsciiIsItself) {
  for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(cp437_to_unicode(static_cast<uint8_t>(b)), char32_t(b));
}

TEST(Cp437, EveryByteIsAPrintableOneColumnCharacter) {
  // The name is copied into a string because a later setlocale call may overwrite the buffer
  // behind the returned pointer.
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  // iswprint and wcwidth follow LC_CTYPE, and the plain C locale may reject characters beyond
  // ASCII. If the switch fails the locale is unchanged, so leaving here needs no restore.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = cp437_to_unicode(static_cast<uint8_t>(b));
    EXPECT_GE(cp, 0x20u) << b;
    EXPECT_NE(cp, 0x7Fu) << b;
    EXPECT_FALSE(cp >= 0x80 && cp < 0xA0) << b << ": a C1 control";
    EXPECT_TRUE(std::iswprint(static_cast<wint_t>(cp))) << b;
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(cp)), 1) << b;
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(Cp437, OnlyNulSharesAGlyph) {
  std::set<char32_t> seen;
  // insert reports false for a code point already in the set, so a glyph shared by two bytes fails
  // at the second. Starting at 1 keeps out byte 0, which shares the space with 0x20.
  for (int b = 1; b < 256; ++b) EXPECT_TRUE(seen.insert(cp437_to_unicode(static_cast<uint8_t>(b))).second) << b;
  EXPECT_EQ(cp437_to_unicode(0x00), cp437_to_unicode(0x20));
}

// Bytes from 0x20 up survive the round trip except 0x7F: its glyph, like those of the control
// range, has no way back and gives no value. The same goes for characters outside the code page,
// such as the euro sign.
TEST(Cp437, TypedCharactersMapBackToTheirBytes) {
  for (int b = 0x20; b < 256; ++b) {
    if (b == 0x7F) continue;
    const auto byte = unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(b)));
    ASSERT_TRUE(byte.has_value()) << b;
    EXPECT_EQ(*byte, b);
  }
  for (char32_t control_glyph : {U'☺', U'←', U'⌂', U'♪'}) EXPECT_FALSE(unicode_to_cp437(control_glyph).has_value());
  for (char32_t foreign : {U'€', U'Ž', U'\u0007', U'\u00A9'}) EXPECT_FALSE(unicode_to_cp437(foreign).has_value());
}

TEST(Cp437, AsciiStandInsArePrintable) {
  for (int b = 0; b < 256; ++b) {
    const char c = cp437_to_ascii(static_cast<uint8_t>(b));
    EXPECT_GE(c, 0x20) << b;
    EXPECT_LT(c, 0x7F) << b;
  }
  struct Case { uint8_t byte; char ascii; };
  const Case cases[] = {{0xC9, '+'}, {0xC4, '-'}, {0xCD, '='}, {0xB3, '|'}, {0xBA, '|'},
                        {0xB1, '#'}, {0x82, 'e'}, {0x1B, '<'}, {'A', 'A'}};
  for (const Case& c : cases) EXPECT_EQ(cp437_to_ascii(c.byte), c.ascii) << int(c.byte);
}

// The letters are those of the VT100 line-drawing set, which has single lines only, so 0xDA and
// the double 0xC9 both give l. Zero means there is no such letter, as for A or the half block
// 0xDC.
TEST(Cp437, LineDrawingLettersFollowTheSidesJoined) {
  struct Case { uint8_t byte; char letter; };
  const Case cases[] = {
      {0xDA, 'l'}, {0xC9, 'l'}, {0xBF, 'k'}, {0xBB, 'k'}, {0xC0, 'm'}, {0xC8, 'm'}, {0xD9, 'j'}, {0xBC, 'j'},
      {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'}, {0xC3, 't'}, {0xCC, 't'}, {0xB4, 'u'}, {0xB9, 'u'},
      {0xC2, 'w'}, {0xCB, 'w'}, {0xC1, 'v'}, {0xCA, 'v'}, {0xC5, 'n'}, {0xCE, 'n'}, {0xB1, 'a'}, {0xDB, '0'},
      {'A', 0}, {0x01, 0}, {0xDC, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437_to_line_drawing(c.byte), c.letter) << std::hex << int(c.byte);
}

}  // namespace
}  // namespace cw
