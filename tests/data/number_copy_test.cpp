// Copying numbers between tables: a number stored as the target field stores
// it is copied as it stands, and that must always equal reading and writing
// it again; anything else is written again.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "data/record.h"
#include "data_test_support.h"

namespace cw::data {
namespace {

std::string written_again(std::string_view text, const FieldDef& f) {
  std::string out;
  if (!format_number_field(parse_number_text(text), f, &out).ok()) return "overflow";
  return out;
}

TEST(StoredNumberText, CopyingAsItStandsEqualsWritingAgain) {
  struct Case {
    const char* text;
    int width, decimals;
    bool stored;
  };
  const Case cases[] = {
      {"   12.50", 8, 2, true},   {"  -12.50", 8, 2, true},  {"    0.00", 8, 2, true},
      {"    0.05", 8, 2, true},   {"12345.67", 8, 2, true},  {"     120", 8, 0, true},
      {"        ", 8, 2, false},  // blank: reads as 0, written "0.00"
      {"12.5    ", 8, 2, false},  {"   012.5", 8, 2, false}, {"  012.50", 8, 2, false},
      {"   -0.00", 8, 2, false},  {"   12.5 ", 8, 2, false}, {"   +1.00", 8, 2, false},
      {"    .50", 7, 2, false},   {"  12.500", 8, 3, true},  {"  12.500", 8, 2, false},
      {" 1234567890123.45", 17, 2, true}, {"12345678901234.56", 17, 2, false},  // 16 digits
      {"1e3", 3, 0, false},       {"   12.50", 9, 2, false},  // not the field's width
  };
  for (const Case& c : cases) {
    FieldDef f{"N", kNumericField, c.width, c.decimals};
    EXPECT_EQ(is_stored_number_text(c.text, f), c.stored) << '"' << c.text << '"';
    if (c.stored) {
      EXPECT_EQ(written_again(c.text, f), c.text) << '"' << c.text << '"';
    }
  }
  // Every number this program writes is copied as it stands, and every text
  // copied as it stands is what writing it again gives.
  std::mt19937 rng(3);
  for (int i = 0; i < 20000; ++i) {
    const int width = 1 + static_cast<int>(rng() % 19);
    const int decimals = width > 2 ? static_cast<int>(rng() % std::min(width - 1, 6)) : 0;
    FieldDef f{"N", kNumericField, width, decimals};
    const double v = (static_cast<double>(rng()) - 2147483648.0) / std::pow(10.0, rng() % 9);
    std::string text;
    if (format_number_field(v, f, &text).ok()) {
      std::string digits;
      for (char ch : text) if (ch >= '0' && ch <= '9') digits += ch;
      if (digits.size() <= 15) {
        EXPECT_TRUE(is_stored_number_text(text, f)) << '"' << text << '"';
      }
    }
    std::string noise(static_cast<size_t>(width), ' ');
    for (char& ch : noise) ch = " -.0123456789"[rng() % 13];
    if (is_stored_number_text(noise, f)) {
      EXPECT_EQ(written_again(noise, f), noise) << '"' << noise << '"';
    }
  }
}

}  // namespace
}  // namespace cw::data
