/*
 * Turns numbers into fixed-width text, either as a string or in a small in-place buffer. Doubles
 * are rounded and written out first, while amounts supply their own exact text; both then go
 * through one alignment helper, so the two forms agree on padding and overflow.
 */
#include "base/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/money.h"

namespace cw {

namespace {

// `text` right-aligned in the `width` bytes at `out`, or asterisks over all
// of them when it does not fit.
void right_align(std::string_view text, char* out, size_t width) {
  // A number is never cut short: "1234.56" in width 6 gives six asterisks, not a plausible wrong
  // figure.
  if (text.size() > width) {
    std::memset(out, '*', width);
    return;
  }
  std::memset(out, ' ', width - text.size());
  if (!text.empty()) std::memcpy(out + (width - text.size()), text.data(), text.size());
}

}  // namespace

std::string str_number(double value, int width, int decimals) {
  if (width <= 0) return {};
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) return std::string(width, '*');
  double r = round_half_away(value, decimals);
  // Negative zero compares equal to zero, so this replaces it: -0.004 at two decimals rounds to
  // -0.0 and prints as "0.00".
  if (r == 0.0) r = 0.0;  // no "-0.00"
  // to_chars is independent of the locale: a table never gets "12,50".
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return std::string(width, '*');
  return str_number_text(std::string_view(buf, static_cast<size_t>(end - buf)), width);
}

std::string str_number_text(std::string_view text, int width) {
  if (width <= 0) return {};
  std::string out(static_cast<size_t>(width), ' ');
  right_align(text, out.data(), out.size());
  return out;
}

std::string str_number(Money amount, int width) {
  if (width <= 0) return {};
  if (amount.is_out_of_range()) return std::string(width, '*');
  return str_number_text(amount.text(), width);
}

NumberText number_text(std::string_view text, int width) {
  NumberText out;
  // The clamp keeps writes inside the fixed buffer; a negative width gives an empty view.
  out.width_ = std::clamp(width, 0, NumberText::kMaxWidth);
  right_align(text, out.buf_, static_cast<size_t>(out.width_));
  return out;
}

NumberText number_text(Money amount, int width) {
  if (amount.is_out_of_range()) {
    // The empty text is passed only to get the clamped width, whose blanks are then overwritten
    // with asterisks.
    NumberText out = number_text(std::string_view(), width);
    std::memset(out.buf_, '*', static_cast<size_t>(out.width_));
    return out;
  }
  char buf[Money::kTextMax];
  char* const end = buf + sizeof buf;
  // The digits are written backwards from the end, so the text starts partway into the buffer; it
  // is copied out before the buffer goes away.
  const char* begin = amount.write_text(end);
  return number_text(std::string_view(begin, static_cast<size_t>(end - begin)), width);
}

}  // namespace cw
