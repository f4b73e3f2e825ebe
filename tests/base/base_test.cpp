#include <gtest/gtest.h>

#include "base/date.h"
#include "base/money.h"
#include "base/number_format.h"

namespace cw {
namespace {

TEST(RoundHalfAway, Cases) {
  struct Case { double in; int dec; double out; };
  const Case cases[] = {
      {1.005, 2, 1.01},   {2.5 * 0.41, 2, 1.03}, {-1.005, 2, -1.01}, {0.5, 0, 1.0},
      {-0.5, 0, -1.0},    {1.004999, 2, 1.0},    {123.455, 2, 123.46}, {0.0, 2, 0.0},
      {1234567.125, 2, 1234567.13}, {0.001, 2, 0.0}, {99.995, 2, 100.0}, {7.0, 2, 7.0},
      {1e-9, 2, 0.0},     {12.345678, 0, 12.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(round_half_away(c.in, c.dec), c.out) << c.in;
}

// Halves as the decimal figures give them, whichever side of the half the
// nearest double lies on; the cent goes away from zero. Rounding the binary
// double itself leaves all but 0.125, -0.005 and 999.995 a cent short.
TEST(RoundHalfAway, HalfCentsDecidedOnTheDecimalValue) {
  struct Case { const char* what; double in; double cents; };
  const Case cases[] = {
      {"1.005", 1.005, 1.01},         {"2.5 x 0.41", 2.5 * 0.41, 1.03}, {"0.145 x 3", 0.145 * 3, 0.44},
      {"2.675", 2.675, 2.68},         {"-2.675", -2.675, -2.68},        {"0.125", 0.125, 0.13},
      {"-0.005", -0.005, -0.01},      {"999.995", 999.995, 1000.0},     {"9999999.995", 9999999.995, 10000000.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(round_cents(c.in), c.cents) << c.what;

  // The rounded amount is what must fit the field: a half cent that carries
  // into a new digit overflows a width the unrounded value would fit.
  struct Shown { const char* what; double in; int width; const char* out; };
  const Shown shown[] = {
      {"999.995 in 6", 999.995, 6, "******"},
      {"999.995 in 7", 999.995, 7, "1000.00"},
      {"9999999.995 in 10", 9999999.995, 10, "**********"},
      {"9999999.995 in 11", 9999999.995, 11, "10000000.00"},
      {"-2.675 in 6", -2.675, 6, " -2.68"},
      {"1.005 in 4", 1.005, 4, "1.01"},
  };
  for (const auto& c : shown) EXPECT_EQ(str_number(c.in, c.width, 2), c.out) << c.what;
}

TEST(StrNumber, WidthDecimalsAndOverflow) {
  struct Case { double v; int w; int d; const char* out; };
  const Case cases[] = {
      {12.5, 9, 2, "    12.50"}, {-3.456, 8, 2, "   -3.46"}, {0.0, 10, 2, "      0.00"},
      {123456789.0, 9, 2, "*********"}, {99.995, 6, 2, "100.00"}, {99.995, 5, 2, "*****"},
      {-0.001, 6, 2, "  0.00"}, {5.0, 3, 0, "  5"}, {1234.0, 3, 0, "***"},
  };
  for (const auto& c : cases) EXPECT_EQ(str_number(c.v, c.w, c.d), c.out) << c.v;
}

TEST(Date, DbfAndMdyRoundTrip) {
  Date d = Date::from_dbf("20250501");
  EXPECT_EQ(d, (Date{2025, 5, 1}));
  EXPECT_EQ(d.to_dbf(), "20250501");
  EXPECT_EQ(d.to_mdy(), "05/01/25");
  EXPECT_TRUE(Date::from_dbf("        ").empty());
  EXPECT_TRUE(Date::from_dbf("20251301").empty());
  EXPECT_EQ(Date{}.to_dbf(), "        ");
  EXPECT_EQ(Date{}.to_mdy(), "  /  /  ");
}

TEST(Date, TwoDigitYearWindowAroundToday) {
  const Date today{2026, 12, 22};
  struct Case { const char* in; std::optional<Date> out; };
  const Case cases[] = {
      {"05/01/25", Date{2025, 5, 1}},   {"12/31/46", Date{2046, 12, 31}},
      {"01/01/47", Date{1947, 1, 1}},   {"07/04/76", Date{1976, 7, 4}},
      {"02/29/24", Date{2024, 2, 29}},  {"02/29/25", std::nullopt},
      {"13/01/25", std::nullopt},       {"01/32/25", std::nullopt},
      {"01/  /25", std::nullopt},       {"  /  /  ", Date{}},
  };
  for (const auto& c : cases) EXPECT_EQ(Date::parse_mdy(c.in, today), c.out) << c.in;
}

}  // namespace
}  // namespace cw
