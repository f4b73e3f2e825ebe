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
  const int n = static_cast<int>(end - buf);
  if (ec != std::errc() || n > width) return std::string(width, '*');
  return std::string(width - n, ' ') + std::string(buf, end);
}

std::string str_number(Money amount, int width) {
  if (width <= 0) return {};
  const std::string text = amount.text();
  if (amount.is_out_of_range() || static_cast<int>(text.size()) > width) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + text;
}

}  // namespace cw
