/*
 * Converts between code page 437, UTF-8 and Windows-1252, and makes text fit for messages and
 * terminals. UTF-8 is decoded by next_code_point alone, which the converter to code page 437, the
 * validity check and the terminal filter share, so they agree on what is malformed. append_utf8 is
 * the encoder, used for Windows-1252 text and for showing a character in a message. The two
 * converters that can fail clear their output first, and when they stop early it holds the part
 * converted so far.
 */
#include "tool/text_encoding.h"

#include <cstdint>
#include <optional>
#include <cstdio>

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
  // The caller must see to it that *pos is below s.size(). On failure neither *pos nor *cp is
  // changed, so a caller can choose how far to skip.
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
  // The last continuation byte sits at *pos + extra, so a sequence cut off by the end of the text
  // fails here, before a byte past the end is read.
  if (*pos + static_cast<size_t>(extra) >= s.size()) return false;
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<uint8_t>(s[*pos + static_cast<size_t>(i)]);
    if ((b & 0xC0) != 0x80) return false;
    value = (value << 6) | (b & 0x3F);
  }
  // The smallest value for each length turns away overlong forms: C0 80 decodes to 0, below the
  // 0x80 that two bytes must reach.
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

bool utf8_to_cp437_text(std::string_view utf8, std::string* cp437, size_t* bad_char, char32_t* bad_code_point) {
  cp437->clear();
  size_t pos = 0, index = 0;
  while (pos < utf8.size()) {
    // Counted before decoding, so the first character is 1: in "éé€" the euro sign, which code
    // page 437 lacks, is reported as character 3, though it starts at byte offset 4.
    ++index;
    char32_t cp = 0;
    if (!next_code_point(utf8, &pos, &cp)) {
      if (bad_char) *bad_char = index;
      if (bad_code_point) *bad_code_point = 0xFFFD;
      return false;
    }
    auto byte = unicode_to_cp437(cp);
    if (!byte) byte = control_byte_of_glyph(cp);
    if (!byte) {
      if (bad_char) *bad_char = index;
      if (bad_code_point) *bad_code_point = cp;
      return false;
    }
    *cp437 += static_cast<char>(*byte);
  }
  return true;
}

bool is_valid_utf8(std::string_view bytes) {
  size_t pos = 0;
  char32_t cp = 0;
  while (pos < bytes.size())
    if (!next_code_point(bytes, &pos, &cp)) return false;
  return true;
}

namespace {

// Expects a valid code point, as it checks nothing. U+20AC takes the three-byte branch and gives
// E2 82 AC (0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C).
void append_utf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// 0x80-0x9F of Windows-1252; 0 where the code page has no character. The
// rest of the upper half is Latin-1, U+00A0-U+00FF.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

bool windows1252_to_utf8(std::string_view bytes, std::string* utf8, size_t* bad_offset) {
  utf8->clear();
  utf8->reserve(bytes.size() + bytes.size() / 8);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    char32_t cp = b;
    if (b >= 0x80 && b < 0xA0) {
      cp = kWindows1252High[b - 0x80];
      if (cp == 0) {
        if (bad_offset) *bad_offset = i;
        return false;
      }
    }
    append_utf8(cp, utf8);
  }
  return true;
}

std::string describe_character(char32_t cp) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
  // Control characters, 0xFFFD (which utf8_to_cp437_text reports for a malformed sequence) and
  // values that are no character get the code alone; append_utf8 would encode them without
  // complaint.
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xFFFD || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return code;
  std::string shown;
  append_utf8(cp, &shown);
  return "\"" + shown + "\" (" + code + ")";
}

std::string safe_for_terminal(std::string_view utf8) {
  std::string out;
  size_t pos = 0;
  while (pos < utf8.size()) {
    const size_t start = pos;
    char32_t cp = 0;
    if (!next_code_point(utf8, &pos, &cp)) {
      out += '?';
      // Only one byte is skipped, so a good character after a broken lead byte survives: the bytes
      // C3 41 become "?A".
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
