#pragma once
// UTF-8 encoding of one code point: what the terminal receives for a
// code-page-437 glyph, and what the end-to-end tests compare cells with.
#include <string>

namespace cw {

std::string utf8_encode(char32_t code_point);

}  // namespace cw
