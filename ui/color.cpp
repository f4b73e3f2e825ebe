/*
 * Turns colour strings into PC attribute bytes, giving nullopt for text that is no colour, or an
 * exception in color_setting. parse_color cuts the text at its commas and passes each half that is
 * not blank to parse_attribute, which sorts the letters into foreground and background and maps
 * both through color_value. color_setting runs parse_color twice to learn which halves the text
 * really sets.
 */
#include "ui/color.h"

#include <stdexcept>
#include <string>

#include <cctype>
#include <string>

namespace cw::ui {

namespace {

// Drops every space, inner ones too, so "w + / n" reads as "W+/N".
std::string trim_upper(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Colour letters to their 3-bit value; nullopt for anything else.
std::optional<int> color_value(const std::string& letters) {
  if (letters.empty() || letters == "N") return 0;
  if (letters == "B") return 1;
  if (letters == "G") return 2;
  if (letters == "BG" || letters == "GB") return 3;
  if (letters == "R") return 4;
  if (letters == "RB" || letters == "BR") return 5;
  if (letters == "GR" || letters == "RG") return 6;
  if (letters == "W") return 7;
  if (letters == "X") return 0;  // blank: black on black
  return std::nullopt;
}

}  // namespace

std::optional<uint8_t> parse_attribute(std::string_view half_in) {
  std::string half = trim_upper(half_in);
  if (half == "I") return 0x70;
  bool bright = false, blink = false;
  std::string fore, back;
  bool in_back = false;
  for (char c : half) {
    if (c == '+') bright = true;
    else if (c == '*') blink = true;
    else if (c == '/') {
      if (in_back) return std::nullopt;
      in_back = true;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      (in_back ? back : fore) += c;
    } else {
      return std::nullopt;
    }
  }
  if (fore == "I") return static_cast<uint8_t>(0x70 | (blink ? 0x80 : 0));
  auto f = color_value(fore);
  auto b = color_value(back);
  if (!f || !b) return std::nullopt;
  // "W+/B" gives 7 | (1 << 4) = 0x17, and the plus sign then raises it to 0x1F.
  int attr = *f | (*b << 4);
  if (bright) attr |= 0x08;
  if (blink) attr |= 0x80;
  return static_cast<uint8_t>(attr);
}

std::optional<ColorPair> parse_color(std::string_view color_text, ColorPair previous) {
  ColorPair out = previous;
  // Blank text yields the default pair and ignores `previous`.
  if (trim_upper(color_text).empty()) return ColorPair{};
  size_t comma = color_text.find(',');
  std::string_view first = color_text.substr(0, comma);
  if (!trim_upper(first).empty()) {
    auto a = parse_attribute(first);
    if (!a) return std::nullopt;
    out.standard = *a;
  }
  if (comma != std::string_view::npos) {
    std::string_view rest = color_text.substr(comma + 1);
    std::string_view second = rest.substr(0, rest.find(','));  // later halves are ignored
    if (!trim_upper(second).empty()) {
      auto a = parse_attribute(second);
      if (!a) return std::nullopt;
      out.enhanced = *a;
    }
  }
  return out;
}

ColorSetting color_setting(std::string_view color_text) {
  // Parsed over two opposite colours: a half the string gives comes out
  // the same over both.
  const auto low = parse_color(color_text, ColorPair{0x00, 0x00});
  const auto high = parse_color(color_text, ColorPair{0xff, 0xff});
  if (!low || !high) throw std::logic_error("not a colour string: " + std::string(color_text));
  ColorSetting s;
  // For "R/W" both runs give standard 0x74, so it is set; enhanced comes out 0x00 and 0xFF, so it
  // stays unset.
  if (low->standard == high->standard) s.standard = low->standard;
  if (low->enhanced == high->enhanced) s.enhanced = low->enhanced;
  return s;
}

}  // namespace cw::ui
