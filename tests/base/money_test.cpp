// Exact money: decimal texts, products rounded once, sums, formatting.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/line_amounts.h"
#include "base/money.h"
#include "base/number_format.h"

namespace cw {
namespace {

// The cases of the table in base/money.h, as texts in, cents out.
TEST(Money, TheCasesOfTheHeader) {
  struct Case {
    std::vector<const char*> factors;
    int divide_by_ten_to;
    const char* cents;
  };
  const Case cases[] = {
      {{"10", "3.35"}, 0, "33.50"},
      {{"1.005"}, 0, "1.01"},
      {{"2.5", "0.41"}, 0, "1.03"},
      {{"-2.5", "0.41"}, 0, "-1.03"},
      {{"0.33", "1.01"}, 0, "0.33"},
      {{"16.25", "8", "7213.75"}, 2, "9377.88"},
      {{"14.95", "7.99"}, 0, "119.45"},
      {{"99999.99", "999999.99"}, 0, "99999989000.00"},
      {{"3", "50", "3.33"}, 2, "5.00"},
      {{"52403.11", "53", "494299.73"}, 2, "13728506855.80"},
      // Products past 64 bits before they are rounded to cents.
      {{"123456789.123456", "987654.321"}, 0, "121932631234567.12"},
      {{"123456789012345.675", "1.000"}, 0, "123456789012345.68"},
      {{"-123456789012345.675", "1.000"}, 0, "-123456789012345.68"},
      {{"12345678901.2345", "37", "7654321.987"}, 2, "34964186539519656.87"},
  };
  for (const Case& c : cases) {
    std::vector<Decimal> f;
    for (const char* t : c.factors) f.push_back(parse_decimal(t));
    Money m;
    if (f.size() == 1) m = product({f[0]}, c.divide_by_ten_to);
    if (f.size() == 2) m = product({f[0], f[1]}, c.divide_by_ten_to);
    if (f.size() == 3) m = product({f[0], f[1], f[2]}, c.divide_by_ten_to);
    EXPECT_EQ(m.text(), c.cents) << c.factors[0] << " x " << c.factors[1];
  }
}

// A field's text is read as the table services read it, exactly.
TEST(Money, DecimalTextsAsStored) {
  struct Case {
    const char* text;
    const char* cents;  // the value rounded to cents
  };
  const Case cases[] = {
      {"   12.50", "12.50"}, {"  -3.45", "-3.45"}, {"        ", "0.00"}, {"", "0.00"},
      {"+7", "7.00"},       {"  0.005", "0.01"},  {"-0.005", "-0.01"},  {"0.00499999", "0.00"},
      {".5", "0.50"},       {"5.", "5.00"},        {"12abc", "12.00"},   {"abc", "0.00"},
      {"-", "0.00"},        {"1 234", "1.00"},     {"0000042.10", "42.10"},
      {"0.000000000000000000000000000000009", "0.00"},
      {"123456789012345678.9", "*"},  // more than 64 bits of cents
  };
  for (const Case& c : cases) EXPECT_EQ(Money::parse(c.text).text(), c.cents) << '"' << c.text << '"';

  const Decimal d = parse_decimal("  -12.340");
  EXPECT_EQ(d.units, -12340);
  EXPECT_EQ(d.scale, 3);
  EXPECT_TRUE(parse_decimal("1234567890123456789012").out_of_range);
}

// An entered number is taken as its field stores it: the calculator's
// 2 x (10.1 + 10.2) is a double a hair below 40.6, stored as 40.60.
TEST(Money, EnteredValuesAsTheFieldStoresThem) {
  struct Case {
    double value;
    int decimals;
    int64_t units;
    int scale;
  };
  const Case cases[] = {
      {2 * (10.1 + 10.2), 2, 4060, 2}, {1.005, 2, 101, 2}, {2.5 * 0.41, 2, 103, 2},
      {-3.456, 2, -346, 2},            {7.0, 0, 7, 0},     {0.0, 2, 0, 2},
  };
  for (const Case& c : cases) {
    const Decimal d = decimal_of(c.value, c.decimals);
    EXPECT_EQ(d.units, c.units) << c.value;
    EXPECT_EQ(d.scale, c.scale) << c.value;
  }
  EXPECT_TRUE(decimal_of(1.0 / 0.0, 2).out_of_range);
}

TEST(Money, SumsAndTheOutOfRangeMark) {
  EXPECT_EQ((Money::parse("0.10") + Money::parse("0.20")).text(), "0.30");
  EXPECT_EQ((Money::parse("1.00") - Money::parse("2.50")).text(), "-1.50");
  const Money big = Money::from_cents(INT64_MAX);
  EXPECT_TRUE((big + Money::from_cents(1)).is_out_of_range());
  EXPECT_TRUE((-big - Money::from_cents(1)).is_out_of_range());  // the one value kept as the mark
  Money sum = Money::out_of_range();
  sum += Money::from_cents(-5);
  EXPECT_TRUE(sum.is_out_of_range());  // stays so
  EXPECT_EQ(str_number(sum, 10), "**********");
  EXPECT_EQ(number_text(sum, 10).view(), "**********");
  EXPECT_TRUE(product({Decimal{INT64_MAX, 0}, Decimal{INT64_MAX, 0}, Decimal{INT64_MAX, 0}}).is_out_of_range());
  EXPECT_EQ(Money::from_cents(13350).to_double(), 133.5);
  EXPECT_EQ(Money::from_cents(-1).to_double(), -0.01);
}

// The money formatter writes what the number formatter writes for the same
// value, so the reports' bytes do not depend on which one printed them.
TEST(Money, FormattedAsTheNumberFormatterFormatsTheSameValue) {
  std::mt19937_64 random(18);
  std::vector<int64_t> cents = {0, 1, -1, 5, -5, 99, 100, -100, 999999999, 1000000000, -99999999, -100000000};
  for (int i = 0; i < 20000; ++i) cents.push_back(static_cast<int64_t>(random() % 4000000000000ULL) - 2000000000000);
  for (int64_t c : cents) {
    for (int width : {4, 9, 10, 12, 16}) {
      ASSERT_EQ(str_number(Money::from_cents(c), width), str_number(static_cast<double>(c) / 100, width, 2))
          << c << " in " << width;
      ASSERT_EQ(number_text(Money::from_cents(c), width).view(), str_number(Money::from_cents(c), width))
          << c << " in " << width;
    }
  }
}

// ---------------------------------------------------------------- reference

// A decimal as its digits, most significant first, with a sign and a
// scale: a schoolbook reference that shares nothing with the code under
// test.
struct BigDecimal {
  bool negative = false;
  std::vector<int> digits;  // no leading zeros; empty is 0
  int scale = 0;
};

BigDecimal big_of_text(const std::string& text) {
  BigDecimal b;
  bool after_point = false;
  for (char c : text) {
    if (c == '-') b.negative = true;
    if (c == '.') after_point = true;
    if (c >= '0' && c <= '9') {
      b.digits.push_back(c - '0');
      if (after_point) ++b.scale;
    }
  }
  return b;
}

BigDecimal big_times(const BigDecimal& a, const BigDecimal& b) {
  std::vector<int> acc(a.digits.size() + b.digits.size(), 0);
  for (size_t i = 0; i < a.digits.size(); ++i)
    for (size_t j = 0; j < b.digits.size(); ++j)
      acc[i + j + 1] += a.digits[i] * b.digits[j];
  for (size_t k = acc.size(); k-- > 1;) {
    acc[k - 1] += acc[k] / 10;
    acc[k] %= 10;
  }
  BigDecimal r;
  r.negative = a.negative != b.negative;
  r.digits = acc;
  r.scale = a.scale + b.scale;
  return r;
}

// Rounded to cents, halves away from zero, as "-123.45".
std::string big_cents(BigDecimal b) {
  // Pad so there are at least three decimals and one integer digit.
  while (b.scale < 3) b.digits.push_back(0), ++b.scale;
  while (static_cast<int>(b.digits.size()) <= b.scale) b.digits.insert(b.digits.begin(), 0);
  const size_t keep = b.digits.size() - static_cast<size_t>(b.scale) + 2;  // digits up to the cents
  std::vector<int> kept(b.digits.begin(), b.digits.begin() + static_cast<long>(keep));
  if (b.digits[keep] >= 5) {
    size_t k = kept.size();
    while (k > 0 && kept[k - 1] == 9) kept[--k] = 0;
    if (k == 0)
      kept.insert(kept.begin(), 1);
    else
      kept[k - 1] += 1;
  }
  std::string whole, out;
  for (size_t i = 0; i + 2 < kept.size(); ++i) whole += static_cast<char>('0' + kept[i]);
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  out = whole + "." + static_cast<char>('0' + kept[kept.size() - 2]) + static_cast<char>('0' + kept.back());
  const bool zero = out.find_first_not_of("0.") == std::string::npos;
  return b.negative && !zero ? "-" + out : out;
}

// A value in hundredths (or whole units) as a field of `width` stores it.
std::string field_text(int64_t units, int decimals, int width) {
  const bool negative = units < 0;
  const uint64_t m = negative ? static_cast<uint64_t>(-units) : static_cast<uint64_t>(units);
  std::string t = decimals == 0 ? std::to_string(m)
                                : std::to_string(m / 100) + "." + static_cast<char>('0' + m / 10 % 10) +
                                      static_cast<char>('0' + m % 10);
  if (negative) t = "-" + t;
  return std::string(static_cast<size_t>(width) - t.size(), ' ') + t;
}

// Random lines over the whole range the estimate fields allow (QTY 8.2,
// UNITCOST 9.2, DEPREC 3.0, negatives included), half of them drawn near
// a half cent, against the reference. Doubles rounded through fifteen
// digits got about one full-range line in 260 a cent wrong.
TEST(LineAmounts, EqualExactDecimalArithmeticOverTheWholeFieldRange) {
  std::mt19937_64 random(2026);
  auto in = [&random](int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(random() % static_cast<uint64_t>(hi - lo + 1));
  };
  std::vector<std::array<int64_t, 3>> lines = {
      {9999999, 99999999, 999}, {-999999, 99999999, 0}, {9999999, -9999999, -99}, {0, 0, 0}, {1, 1, 50}, {-1, -1, 100}};
  for (int i = 0; i < 300000; ++i) {
    int64_t q = in(-999999, 9999999), u = in(-9999999, 99999999);
    if (i % 2 == 0) {
      // Small values make halves common: q x u ending in 50 ten-thousandths.
      q = in(-999, 9999);
      u = in(-999, 9999);
    }
    lines.push_back({q, u, in(-99, 999)});
  }
  for (const auto& [q, u, d] : lines) {
    const std::string qty = field_text(q, 2, 8), unitcost = field_text(u, 2, 9), deprec = field_text(d, 0, 3);
    const LineAmounts a = line_amounts(parse_decimal(qty), parse_decimal(unitcost), parse_decimal(deprec));
    const BigDecimal bq = big_of_text(qty), bu = big_of_text(unitcost), bd = big_of_text(deprec);
    const BigDecimal rest = big_of_text(field_text(100 - d, 0, 4));
    BigDecimal dep = big_times(big_times(bq, bd), bu), acv = big_times(big_times(bq, rest), bu);
    dep.scale += 2;  // / 100
    acv.scale += 2;
    ASSERT_EQ(a.replacement.text(), big_cents(big_times(bq, bu))) << qty << " x " << unitcost;
    ASSERT_EQ(a.depreciation.text(), big_cents(dep)) << qty << " x " << unitcost << " at " << deprec << " %";
    ASSERT_EQ(a.acv.text(), big_cents(acv)) << qty << " x " << unitcost << " less " << deprec << " %";
  }
}

}  // namespace
}  // namespace cw
