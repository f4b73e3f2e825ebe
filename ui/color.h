#pragma once
// Colour strings: "standard,enhanced", each "fore/back" with the letters
// N B G BG R RB GR W (either case), "+" for a bright foreground and "*" for
// blink, before or after the letters; "I" is inverse (black on white).
// The result is a pair of PC attribute bytes: bits 0-3 foreground, bits 4-6
// background, bit 7 blink.
#include <cstdint>
#include <optional>
#include <string_view>

namespace cw::ui {

struct ColorPair {
  uint8_t standard = 0x07;  // white on black
  uint8_t enhanced = 0x70;  // black on white
  // The standard colour with a bright foreground ("+" before it).
  ColorPair bright() const { return {static_cast<uint8_t>(standard | 0x08), enhanced}; }
  friend bool operator==(const ColorPair&, const ColorPair&) = default;
};

// Parses a colour string. A half that is left out (no comma, or nothing
// after it) keeps its value from `previous`. Returns nullopt for a string
// that is not a colour string.
std::optional<ColorPair> parse_color(std::string_view color_text, ColorPair previous = {});

// Parses one "fore/back" half to an attribute byte.
std::optional<uint8_t> parse_attribute(std::string_view half);

// A colour as a colour string sets it: the halves the string gives; a half
// it leaves out keeps the colour current when it is set.
struct ColorSetting {
  std::optional<uint8_t> standard;
  std::optional<uint8_t> enhanced;
  ColorPair over(ColorPair current) const {
    return {standard.value_or(current.standard), enhanced.value_or(current.enhanced)};
  }
  friend bool operator==(const ColorSetting&, const ColorSetting&) = default;
};

// The program's own colour strings, parsed once where they are set down
// (the colour scheme, the dialogs' fixed colours); a string that is not a
// colour string there is a fault of the program (std::logic_error).
ColorSetting color_setting(std::string_view color_text);

// "I": black on white, the colour of an entry form's highlighted key and
// of a line shown read-only.
inline const ColorSetting& inverse_color() {
  static const ColorSetting kInverse = color_setting("I");
  return kInverse;
}

}  // namespace cw::ui
