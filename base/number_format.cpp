#include "base/number_format.h"

#include <charconv>
#include <cmath>

#include "base/money.h"

namespace cw {

std::string str_number(double value, int width, int decimals) {
  if (width <= 0) return {};
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) return std::string(width, '*');
  double r = round_half_away(value, decimals);
  if (r == 0.0) r = 0.0;  // no "-0.00"
  // to_chars is independent of the locale: a table never gets "12,50".
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return std::string(width, '*');
  return str_number_text(std::string_view(buf, static_cast<size_t>(end - buf)), width);
}

std::string str_number_text(std::string_view text, int width) {
  if (width <= 0) return {};
  const size_t w = static_cast<size_t>(width);
  if (text.size() > w) return std::string(w, '*');
  std::string out(w - text.size(), ' ');
  out += text;
  return out;
}

std::string str_number(Money amount, int width) {
  if (width <= 0) return {};
  if (amount.is_out_of_range()) return std::string(width, '*');
  return str_number_text(amount.text(), width);
}

}  // namespace cw
