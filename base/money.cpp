#include "base/money.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace cw {

namespace {

using int128 = __int128;

constexpr int kMaxDigits = 18;  // significant digits an int64 always holds
constexpr int kMaxScale = 30;   // decimals read; further ones cannot move a cent

// trunc(x / 10^n) for n >= 0, in steps an int128 can hold.
int128 divide_by_ten_to(int128 x, int n) {
  while (n > 0) {
    const int step = n > 18 ? 18 : n;
    int128 p = 1;
    for (int i = 0; i < step; ++i) p *= 10;
    x /= p;
    n -= step;
  }
  return x;
}

// x x 10^-scale rounded to cents, halves away from zero; false when the
// cents do not fit an int64 (or are the out-of-range mark).
bool round_to_cents(int128 x, int scale, int64_t* cents) {
  int128 c = 0;
  if (scale <= 2) {
    c = x;
    for (int i = scale; i < 2; ++i)
      if (__builtin_mul_overflow(c, int128(10), &c)) return false;
  } else if (scale - 3 <= 18 && x >= -std::numeric_limits<int64_t>::max() && x <= std::numeric_limits<int64_t>::max()) {
    // The same steps as below in 64 bits, where the product fits them (a
    // line's amounts nearly always do): a 128-bit division costs far more.
    int64_t p = 1;
    for (int i = 3; i < scale; ++i) p *= 10;
    const int64_t t = static_cast<int64_t>(x) / p;
    const int digit = static_cast<int>(t < 0 ? -(t % 10) : t % 10);
    c = t / 10;
    if (digit >= 5) c += t < 0 ? -1 : 1;
  } else {
    // Everything but one dropped digit goes by truncation; that digit
    // decides the half (a remainder of at least half a cent starts with 5
    // or more).
    const int128 t = divide_by_ten_to(x, scale - 3);
    const int digit = static_cast<int>(t < 0 ? -(t % 10) : t % 10);
    c = t / 10;
    if (digit >= 5) c += t < 0 ? -1 : 1;
  }
  if (c > std::numeric_limits<int64_t>::max() || c <= std::numeric_limits<int64_t>::min()) return false;
  *cents = static_cast<int64_t>(c);
  return true;
}

}  // namespace

Decimal parse_decimal(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  auto digit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };

  Decimal d;
  int significant = 0, any = 0;
  bool round_up = false, dropped = false;
  auto take = [&](char c, bool fraction) {
    ++any;
    if (fraction && d.scale >= kMaxScale) return;
    if (significant == 0 && c == '0') {
      if (fraction) ++d.scale;
      return;
    }
    if (significant >= kMaxDigits) {
      if (!fraction) {
        d.out_of_range = true;
      } else if (!dropped) {
        dropped = true;
        round_up = c >= '5';
      }
      return;
    }
    d.units = d.units * 10 + (c - '0');
    ++significant;
    if (fraction) ++d.scale;
  };
  while (digit(i)) take(text[i++], false);
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (digit(i)) take(text[i++], true);
  }
  if (any == 0 || d.out_of_range) return Decimal{0, 0, d.out_of_range};
  if (round_up) d.units += 1;  // at most 18 nines + 1: still fits
  if (negative) d.units = -d.units;
  return d;
}

Decimal decimal_of(double value, int decimals) {
  if (!std::isfinite(value)) return Decimal{0, 0, true};
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  char buf[400];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, round_half_away(value, decimals), std::chars_format::fixed, decimals);
  if (ec != std::errc()) return Decimal{0, 0, true};
  return parse_decimal(std::string_view(buf, static_cast<size_t>(end - buf)));
}

Decimal subtract_from(int64_t whole, const Decimal& value) {
  if (value.out_of_range) return value;
  int128 w = whole;
  for (int i = 0; i < value.scale; ++i) w *= 10;  // scale <= 30: fits
  const int128 r = w - value.units;
  if (r > std::numeric_limits<int64_t>::max() || r < std::numeric_limits<int64_t>::min()) return Decimal{0, 0, true};
  return Decimal{static_cast<int64_t>(r), value.scale, false};
}

Money Money::of(const Decimal& value) { return product({value}); }

Money product(std::initializer_list<Decimal> factors, int divide_by_ten_to) {
  // In 64 bits while the product fits them (a line's amounts nearly always
  // do), in 128 when it does not.
  int64_t x64 = 1;
  bool fits = true;
  int scale = divide_by_ten_to;
  for (const Decimal& f : factors) {
    if (f.out_of_range) return Money::out_of_range();
    fits = fits && !__builtin_mul_overflow(x64, f.units, &x64);
    scale += f.scale;
  }
  int128 x = x64;
  if (!fits) {
    x = 1;
    for (const Decimal& f : factors)
      if (__builtin_mul_overflow(x, int128(f.units), &x)) return Money::out_of_range();
  }
  int64_t cents = 0;
  if (!round_to_cents(x, scale, &cents)) return Money::out_of_range();
  return Money::from_cents(cents);
}

Money& Money::operator+=(Money other) {
  if (is_out_of_range() || other.is_out_of_range() || __builtin_add_overflow(cents_, other.cents_, &cents_) ||
      cents_ == kOutOfRange)
    cents_ = kOutOfRange;
  return *this;
}

std::string Money::text() const {
  char buf[kTextMax];
  char* const end = buf + sizeof buf;
  return std::string(write_text(end), end);
}

char* Money::write_text(char* end) const {
  char* p = end;
  if (is_out_of_range()) {
    *--p = '*';
    return p;
  }
  // From the last digit back.
  uint64_t magnitude = cents_ < 0 ? 0 - static_cast<uint64_t>(cents_) : static_cast<uint64_t>(cents_);
  *--p = static_cast<char>('0' + magnitude % 10);
  magnitude /= 10;
  *--p = static_cast<char>('0' + magnitude % 10);
  magnitude /= 10;
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (cents_ < 0) *--p = '-';
  return p;
}

double Money::to_double() const {
  if (is_out_of_range()) return std::numeric_limits<double>::quiet_NaN();
  // Correctly rounded: the nearest double to the decimal amount, which
  // reads back as the same cents. Not strtod: the locale must not matter.
  const std::string t = text();
  double v = 0;
  std::from_chars(t.data(), t.data() + t.size(), v);
  return v;
}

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
