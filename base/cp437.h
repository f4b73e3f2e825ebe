#pragma once
// Code page 437, the character set of the screen model, the tables and the
// printed reports, as glyphs. The screen holds CP437 bytes, any of which
// may come from a data file; the terminal backend draws every one of the
// 256 as the glyph the PC showed for it, so no byte ever reaches the
// terminal as a control code. The tables are applied only at output (and,
// reversed, to typed characters), where tests show a screen row as
// readable text, and where the tool turns stored or printed text into UTF-8.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace cw {

// The Unicode code point of the glyph of a CP437 byte: box lines, shades,
// blocks, accented letters, and for 0x00-0x1F and 0x7F the PC's symbols
// (0x01 is U+263A, 0x1B is U+2190). 0x00 is a blank, 0xFF a no-break space.
char32_t cp437_to_unicode(uint8_t byte);
const std::array<char32_t, 256>& cp437_unicode_table();

// The glyph of a CP437 byte encoded as UTF-8.
std::string cp437_to_utf8(uint8_t byte);

// For a terminal whose locale is not UTF-8: the nearest printable ASCII
// character ('+' for corners, '-' and '|' for lines, '#' for shades, the
// base letter of an accented one).
char cp437_to_ascii(uint8_t byte);

// For such a terminal, the VT100 line-drawing letter (the curses
// alternate character set: 'q' horizontal, 'x' vertical, 'l' top-left
// corner...) that draws a box, shade or block byte; double lines come out
// single. 0 for a byte that has none.
char cp437_to_line_drawing(uint8_t byte);

// The CP437 byte whose glyph is the given character, for typed text. Only
// 0x20-0x7E and 0x80-0xFF are answered: a typed symbol that looks like a
// control-range glyph (U+263A) must not become a control key.
std::optional<uint8_t> unicode_to_cp437(char32_t code_point);

}  // namespace cw
