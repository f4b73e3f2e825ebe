#pragma once
// Fitting a text to a fixed width, as fields, browse rows and report columns
// need it: cut when longer, padded with blanks when shorter.
#include <string>
#include <string_view>

namespace cw {

inline std::string fit_text(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// A field's text without the blanks that pad it to its width.
inline std::string drop_trailing_blanks(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

}  // namespace cw
