#pragma once
// Text between the tables' code page 437 and the UTF-8 of files made for
// other programs (CSV, JSON) and of the terminal.
#include <cstddef>
#include <string>
#include <string_view>

namespace cw::tool {

// Each byte as the glyph the PC showed for it; control bytes become their
// PC symbols, so nothing read from a table reaches a terminal or a
// spreadsheet as a control code.
std::string cp437_to_utf8_text(std::string_view cp437);

// UTF-8 text as code page 437 bytes. The PC symbols of the control bytes
// come back as those bytes, so what cp437_to_utf8_text wrote reads back
// unchanged. False when the text is not valid UTF-8 or holds a character
// that code page 437 has no byte for (control characters included);
// *bad_char then tells which character (1-based) is at fault.
bool utf8_to_cp437_text(std::string_view utf8, std::string* cp437, size_t* bad_char);

// UTF-8 text from a file given on the command line, fit to be shown on a
// terminal: control characters and malformed bytes become '?'.
std::string safe_for_terminal(std::string_view utf8);

}  // namespace cw::tool
