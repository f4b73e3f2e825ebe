#include "base/money.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace cw {

double round_half_away(double value, int decimals) {
  if (!std::isfinite(value) || value == 0.0) return value;
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  // 15 significant digits: the decimal number the user typed or the
  // arithmetic meant, without the binary representation's tail.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific, 14);
  *res.ptr = '\0';
  // buf = "d.dddddddddddddde[+-]XX"
  char digits[16];
  int nd = 0;
  for (const char* p = buf; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits[nd++] = *p;
  int exp10 = std::atoi(std::strchr(buf, 'e') + 1);
  // value = 0.d1d2...d15 * 10^(exp10+1); keep digits up to 10^-decimals.
  int keep = exp10 + 1 + decimals;  // number of leading digits kept
  double mantissa = 0.0;
  if (keep < 0) return 0.0;
  bool round_up = keep < nd && digits[keep] >= '5';
  for (int i = 0; i < keep && i < nd; ++i) mantissa = mantissa * 10 + (digits[i] - '0');
  for (int i = nd; i < keep; ++i) mantissa *= 10;
  if (round_up) mantissa += 1;
  double result = mantissa / std::pow(10.0, decimals);
  return value < 0 ? -result : result;
}

}  // namespace cw
