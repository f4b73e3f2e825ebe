#include "tool/text_encoding.h"

#include <cstdint>
#include <optional>

#include "base/cp437.h"

namespace cw::tool {

std::string cp437_to_utf8_text(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      out += cp437_to_utf8(b);
    }
  }
  return out;
}

namespace {

// The next code point of `s` from *pos; false for a malformed sequence
// (overlong forms, surrogates and values past U+10FFFF included).
bool next_code_point(std::string_view s, size_t* pos, char32_t* cp) {
  const auto lead = static_cast<uint8_t>(s[*pos]);
  int extra = 0;
  char32_t value = 0, min = 0;
  if (lead < 0x80) {
    *cp = lead;
    ++*pos;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, value = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (*pos + static_cast<size_t>(extra) >= s.size()) return false;
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<uint8_t>(s[*pos + static_cast<size_t>(i)]);
    if ((b & 0xC0) != 0x80) return false;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *pos += static_cast<size_t>(extra) + 1;
  *cp = value;
  return true;
}

// The control byte whose PC symbol is the character (U+263A is 0x01), as
// cp437_to_utf8_text writes it; the characters 0x00-0x1F themselves have none.
std::optional<uint8_t> control_byte_of_glyph(char32_t cp) {
  if (cp < 0x80) return std::nullopt;
  for (int b = 0x01; b < 0x20; ++b)
    if (cp437_to_unicode(static_cast<uint8_t>(b)) == cp) return static_cast<uint8_t>(b);
  if (cp437_to_unicode(0x7F) == cp) return static_cast<uint8_t>(0x7F);
  return std::nullopt;
}

}  // namespace

bool utf8_to_cp437_text(std::string_view utf8, std::string* cp437, size_t* bad_char) {
  cp437->clear();
  size_t pos = 0, index = 0;
  while (pos < utf8.size()) {
    ++index;
    char32_t cp = 0;
    if (!next_code_point(utf8, &pos, &cp)) {
      if (bad_char) *bad_char = index;
      return false;
    }
    auto byte = unicode_to_cp437(cp);
    if (!byte) byte = control_byte_of_glyph(cp);
    if (!byte) {
      if (bad_char) *bad_char = index;
      return false;
    }
    *cp437 += static_cast<char>(*byte);
  }
  return true;
}

std::string safe_for_terminal(std::string_view utf8) {
  std::string out;
  size_t pos = 0;
  while (pos < utf8.size()) {
    const size_t start = pos;
    char32_t cp = 0;
    if (!next_code_point(utf8, &pos, &cp)) {
      out += '?';
      pos = start + 1;
      continue;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      out += '?';
    } else {
      out.append(utf8.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace cw::tool
