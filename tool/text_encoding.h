#pragma once
// Text between the tables' code page 437 and the UTF-8 of files made for
// other programs (CSV, JSON) and of the terminal.
#include <cstddef>
#include <string>
#include <string_view>

namespace cw::tool {

// The UTF-8 byte order mark, with which a CSV file opens with its accents
// right in the spreadsheets that guess the encoding of a double-clicked file.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Each byte as the glyph the PC showed for it; control bytes become their
// PC symbols, so nothing read from a table reaches a terminal or a
// spreadsheet as a control code.
std::string cp437_to_utf8_text(std::string_view cp437);

// UTF-8 text as code page 437 bytes. The PC symbols of the control bytes
// come back as those bytes, so what cp437_to_utf8_text wrote reads back
// unchanged. False when the text is not valid UTF-8 or holds a character
// that code page 437 has no byte for (control characters included);
// *bad_char then tells which character (1-based) is at fault, and
// *bad_code_point (may be null) which it is (0xFFFD for a malformed
// sequence).
bool utf8_to_cp437_text(std::string_view utf8, std::string* cp437, size_t* bad_char,
                        char32_t* bad_code_point = nullptr);

// True when `bytes` are well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

// Windows-1252 (the code page spreadsheets save CSV in on Western systems)
// as UTF-8. False when a byte has no character there (0x81, 0x8D, 0x8F,
// 0x90, 0x9D); *bad_offset then tells where (0-based).
bool windows1252_to_utf8(std::string_view bytes, std::string* utf8, size_t* bad_offset);

// A character named for a message: "U+20AC" with the character itself
// when it can be shown ("\"€\" (U+20AC)").
std::string describe_character(char32_t cp);

// UTF-8 text from a file given on the command line, fit to be shown on a
// terminal: control characters and malformed bytes become '?'.
std::string safe_for_terminal(std::string_view utf8);

}  // namespace cw::tool
