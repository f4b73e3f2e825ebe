#include "ui/picture.h"

#include <gtest/gtest.h>

namespace cw::ui {
namespace {

TEST(Picture, FunctionsAndTemplate) {
  struct Case {
    const char* picture;
    bool upper, clear_first;
    const char* mask;
    int decimals;
    bool literals;
  };
  const Case cases[] = {
      {"", false, false, "", 0, false},
      {"@!", true, false, "", 0, false},
      {"@K", false, true, "", 0, false},
      {"@!K 999", true, true, "999", 0, false},
      {"99/99/99", false, false, "99/99/99", 0, true},
      {"(999)999-9999", false, false, "(999)999-9999", 0, true},
      {"9999999.99", false, false, "9999999.99", 2, true},
      {"999", false, false, "999", 0, false},
      {"###.#", false, false, "###.#", 1, true},
  };
  for (const auto& c : cases) {
    Picture p(c.picture);
    EXPECT_EQ(p.upper_case(), c.upper) << c.picture;
    EXPECT_EQ(p.clears_on_first_key(), c.clear_first) << c.picture;
    EXPECT_EQ(p.mask(), c.mask) << c.picture;
    EXPECT_EQ(p.decimals(), c.decimals) << c.picture;
    EXPECT_EQ(p.has_literals(), c.literals) << c.picture;
  }
}

TEST(Picture, TextThroughPicture) {
  struct Case {
    const char* value;
    const char* picture;
    const char* shown;
  };
  const Case cases[] = {
      {"kitchen", "", "kitchen"},
      {"kitchen 2", "@!", "KITCHEN 2"},
      // a-z and the code page 437 letters with a capital there are raised;
      // a grave, e circumflex and i diaeresis have none and stay
      {"ab\x82\x84\x94\x81\x87\x86\x91\xA4z", "@!", "AB\x90\x8E\x99\x9A\x80\x8F\x92\xA5Z"},
      {"\x85\x88\x8B\x90", "@!", "\x85\x88\x8B\x90"},
      {"\x82", "", "\x82"},
      {"122526", "99/99/99", "12/52/  "},          // literals stand at their positions
      {"12/25/26", "99/99/99", "12/25/26"},        // a stored date text shows as stored
      {"  /  /  ", "99/99/99", "  /  /  "},
      {"(212)555-1234", "(999)999-9999", "(212)555-1234"},
      {"", "(999)999-9999", "(   )   -    "},
      {"abcdef", "999", "abc"},                    // cut to the template
      {"ab", "@! 9999", "AB  "},
  };
  for (const auto& c : cases) EXPECT_EQ(format_text(c.value, c.picture), c.shown) << c.value << " / " << c.picture;
}

TEST(Picture, NumberThroughPicture) {
  struct Case {
    double value;
    const char* picture;
    const char* shown;
  };
  const Case cases[] = {
      {12.5, "999.99", " 12.50"},
      {10, "999.99", " 10.00"},
      {0, "999.99", "  0.00"},
      {-5, "999.99", " -5.00"},
      {999.994, "999.99", "999.99"},
      {999.995, "999.99", "******"},  // rounds to 1000.00, which does not fit
      {1234, "999.99", "******"},
      {1234567.89, "9999999.99", "1234567.89"},
      {12.345, "99999.99", "   12.35"},  // half away from zero
      {-12.345, "99999.99", "  -12.35"},
      {1.005, "9999.99", "   1.01"},
      {7, "999", "  7"},
      {7.5, "999", "  8"},
      {1000, "999", "***"},
      {12.5, "", "     12.50"},  // no picture: ten characters, two decimals
      {1234.5, "9,999.99", "1,234.50"},
      {12.5, "9,999.99", "   12.50"},  // a literal shows only after a digit
  };
  for (const auto& c : cases) EXPECT_EQ(format_number(c.value, c.picture), c.shown) << c.value << " / " << c.picture;
}

TEST(Picture, DateThroughPicture) {
  EXPECT_EQ(format_date(Date{2026, 5, 1}), "05/01/26");
  EXPECT_EQ(format_date(Date{1999, 12, 31}, "99/99/99"), "12/31/99");
  EXPECT_EQ(format_date(Date{}), "  /  /  ");
  EXPECT_EQ(format_date(Date{}, "99/99/99"), "  /  /  ");
}

TEST(Picture, CharactersAcceptedByTextPositions) {
  struct Case {
    const char* picture;
    size_t pos;
    char typed;
    char stored;  // '\0': refused
  };
  const Case cases[] = {
      {"", 0, 'a', 'a'},       {"", 40, '?', '?'},      {"@!", 3, 'a', 'A'},   {"@!", 0, '1', '1'},
      {"999", 0, '5', '5'},    {"999", 0, 'a', '\0'},   {"999", 0, ' ', '\0'}, {"999", 0, '-', '\0'},
      {"###", 1, ' ', ' '},    {"###", 1, '-', '-'},    {"###", 1, '+', '+'},  {"###", 1, 'x', '\0'},
      {"99/99/99", 2, '1', '\0'},  // a literal takes nothing
      {"99/99/99", 3, '1', '1'},
      {"999", 3, '1', '\0'},   // past the template
      {"", 0, '\x07', '\0'},   // control characters never
      {"", 0, '\x7f', '\0'},
      {"", 0, '\x82', '\x82'},  // code-page-437 letters are text
      {"@!", 0, '\x82', '\x90'},  // and raised where they have a capital
      {"@!", 0, '\xA4', '\xA5'},
      {"@!", 0, '\x85', '\x85'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Picture(c.picture).accept_text(c.pos, c.typed), c.stored)
        << c.picture << " pos " << c.pos << " typed " << int(c.typed);
}

}  // namespace
}  // namespace cw::ui
