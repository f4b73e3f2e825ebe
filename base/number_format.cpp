#include "base/number_format.h"

#include <cmath>
#include <cstdio>

#include "base/money.h"

namespace cw {

std::string str_number(double value, int width, int decimals) {
  if (width <= 0) return {};
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) return std::string(width, '*');
  double r = round_half_away(value, decimals);
  if (r == 0.0) r = 0.0;  // no "-0.00"
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  if (n < 0 || n > width) return std::string(width, '*');
  return std::string(width - n, ' ') + buf;
}

}  // namespace cw
