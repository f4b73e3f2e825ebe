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

}  // namespace cw
