#pragma once
// Exact money, and rounding of the numbers that are not money.
//
// An amount is whole cents in a 64-bit integer (Money). It is made from a
// numeric field's decimal text, or from an entered value as its field will
// store it, through Decimal, the exact value of such a text; it is never
// made from a binary fraction. Products are taken in integer arithmetic on
// the decimal values and rounded to cents once, halves away from zero, so
// an amount is what exact decimal arithmetic on paper gives:
//
//   what                      decimal value       cents
//   10 x 3.35                 33.5                33.50
//   1.005 (a text)            1.005               1.01
//   2.5 x 0.41                1.025               1.03
//   -2.5 x 0.41               -1.025              -1.03   (away from zero)
//   0.33 x 1.01               0.3333              0.33
//   16.25 x 7213.75 x 8 %     9377.875            9377.88
//   14.95 x 7.99              119.4505            119.45
//   99999.99 x 999999.99      99999989000.0001    99999989000.00
//   3 x 3.33 x 50 %           4.995               5.00
//   52403.11 x 494299.73      13728506855.804959  13728506855.80
//     x 53 %
//
// A binary double cannot hold most of these exactly: 2.5 x 0.41 is a hair
// below 1.025 as a double, and with fifteen-digit rounding of the double
// product one line in about 260 over the range of the estimate fields comes
// out a cent off (the last case above came out .81). Money has no such
// lines.
//
// An amount too large for 64 bits (more than 92 quadrillion) is "out of
// range": it stays so through every sum and prints as asterisks, like any
// number that does not fit its width.
//
// Doubles remain for what is not money: room measurements and quantities
// worked out by the calculator, dates, the settings file. round_half_away
// rounds those on the decimal value the double stands for (its 15
// significant digits), which is the rule the number formatter applies.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace cw {

// The exact value of a decimal text: units x 10^-scale ("  12.50" is 1250
// at scale 2). out_of_range when the text has more than 18 integer digits.
struct Decimal {
  int64_t units = 0;
  int scale = 0;
  bool out_of_range = false;

  static constexpr Decimal whole(int64_t n) { return Decimal{n, 0, false}; }
};

// A numeric field's text as the table services read it: blanks around it,
// an optional sign, digits with an optional decimal point; blank or
// unreadable text is 0, and what follows the number is ignored. Digits past
// the 18th significant one are rounded off (no field is that wide).
Decimal parse_decimal(std::string_view text);

// An entered number as a field with `decimals` decimals stores it: the
// decimal value the double stands for, rounded to the decimals (the text
// the number formatter writes). Not finite: out of range.
Decimal decimal_of(double value, int decimals);

// whole - value, exactly (100 - DEPREC).
Decimal subtract_from(int64_t whole, const Decimal& value);

class Money {
 public:
  constexpr Money() = default;
  static constexpr Money from_cents(int64_t cents) { return Money(cents == kOutOfRange ? kOutOfRange : cents); }
  static constexpr Money out_of_range() { return Money(kOutOfRange); }
  // A decimal value rounded to cents, halves away from zero.
  static Money of(const Decimal& value);
  static Money parse(std::string_view text) { return of(parse_decimal(text)); }

  constexpr int64_t cents() const { return cents_; }
  constexpr bool is_out_of_range() const { return cents_ == kOutOfRange; }
  constexpr Decimal decimal() const { return Decimal{cents_, 2, is_out_of_range()}; }

  Money& operator+=(Money other);
  Money& operator-=(Money other) { return *this += -other; }
  friend Money operator+(Money a, Money b) { return a += b; }
  friend Money operator-(Money a, Money b) { return a -= b; }
  friend constexpr Money operator-(Money a) { return a.is_out_of_range() ? a : Money(-a.cents_); }
  friend constexpr bool operator==(Money a, Money b) = default;

  // The amount as "-1234.56" (no blanks), "*" when out of range.
  std::string text() const;
  // The same text written so that it ends just before `end`, which has at
  // least kTextMax bytes before it; returns where the text begins.
  static constexpr int kTextMax = 24;
  char* write_text(char* end) const;
  // The nearest double, for formats that hold binary numbers (JSON,
  // spreadsheets); it reads back as the same cents. NaN when out of range.
  double to_double() const;

 private:
  static constexpr int64_t kOutOfRange = INT64_MIN;
  constexpr explicit Money(int64_t cents) : cents_(cents) {}
  int64_t cents_ = 0;
};

// The product of the factors divided by 10^divide_by_ten_to, exactly, then
// rounded to cents once, halves away from zero.
Money product(std::initializer_list<Decimal> factors, int divide_by_ten_to = 0);

// `percent` % of `amount`, rounded to cents: (percent / 100) x amount.
inline Money percent_of(const Decimal& percent, Money amount) { return product({percent, amount.decimal()}, 2); }

// Rounding of a double to n decimals, half away from zero, decided on the
// decimal value the double stands for (15 significant digits): the rule of
// the number formatter, for measures and quantities.
double round_half_away(double value, int decimals);
inline double round_cents(double value) { return round_half_away(value, 2); }

}  // namespace cw
