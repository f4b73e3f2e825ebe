#pragma once
// The one formatter for numbers shown or stored as text, with the rules of
// the STR() function: round half away from zero to the decimals, right-align
// in the width, and fill the whole width with asterisks when the number does
// not fit. Browse rows, table fields, pictures and reports all use it.
#include <string>
#include <string_view>

#include "base/money.h"

namespace cw {

std::string str_number(double value, int width, int decimals);

// A number already written as the formatter writes it, blanks left out
// ("-12.50", "0.00"), right-aligned in the width; asterisks when it does
// not fit. For a text that is that already, such as a numeric field stored
// with the decimals asked for, this is str_number of its value without
// reading and rounding it again.
std::string str_number_text(std::string_view text, int width);

// What str_number gives, held in place instead of in a string, for a text
// placed at once and then forgotten (the many numbers of a report's
// lines). Widths above kMaxWidth are taken as kMaxWidth.
class NumberText {
 public:
  static constexpr int kMaxWidth = 32;
  std::string_view view() const { return std::string_view(buf_, static_cast<size_t>(width_)); }
  operator std::string_view() const { return view(); }

 private:
  friend NumberText number_text(std::string_view text, int width);
  friend NumberText number_text(Money amount, int width);
  char buf_[kMaxWidth];
  int width_ = 0;
};

// str_number_text(text, width) in place.
NumberText number_text(std::string_view text, int width);
// str_number(amount, width) in place.
NumberText number_text(Money amount, int width);

// An amount with its two decimals, by the same rules (an amount out of
// range fills the width with asterisks).
std::string str_number(Money amount, int width);

}  // namespace cw
