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
  friend bool operator==(const ColorPair&, const ColorPair&) = default;
};

// Parses a colour string. A half that is left out (no comma, or nothing
// after it) keeps its value from `previous`. Returns nullopt for a string
// that is not a colour string.
std::optional<ColorPair> parse_color(std::string_view color_text, ColorPair previous = {});

// Parses one "fore/back" half to an attribute byte.
std::optional<uint8_t> parse_attribute(std::string_view half);

}  // namespace cw::ui
