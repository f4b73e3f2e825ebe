/*
 * Converts dates between their numeric parts and the stored and typed texts. Both readers check
 * for digits first, then convert, then test the result against the calendar, so they return either
 * a real date or an empty answer. The writers do no such check and give blanks for the empty date.
 */
#include "base/date.h"

#include <cctype>
#include <cstdio>

namespace cw {

int Date::days_in_month(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2) {
    // Century years are leap only when divisible by 400: 2000 has a 29 February, 1900 has not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

bool Date::valid(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= days_in_month(year, month);
}

static bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Has no checks of its own: callers pass at most four characters that all_digits has accepted, so
// the value cannot overflow.
static int to_int(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

Date Date::from_dbf(std::string_view text) {
  if (text.size() < 8 || !all_digits(text.substr(0, 8))) return {};
  Date d{to_int(text.substr(0, 4)), to_int(text.substr(4, 2)), to_int(text.substr(6, 2))};
  if (!valid(d.year, d.month, d.day)) return {};
  return d;
}

std::string Date::to_dbf() const {
  if (empty()) return std::string(8, ' ');
  char buf[16];
  // The remainders keep an oversized part from widening the text past its eight characters.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", year % 10000, month % 100, day % 100);
  return buf;
}

std::string Date::to_mdy() const {
  if (empty()) return "  /  /  ";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", month % 100, day % 100, year % 100);
  return buf;
}

std::optional<Date> Date::parse_mdy(std::string_view text, const Date& today) {
  // Accept exactly the eight positions of the picture "99/99/99".
  std::string t(text);
  if (t.size() != 8) return std::nullopt;
  bool blank = true;
  for (size_t i = 0; i < 8; ++i)
    if (i != 2 && i != 5 && t[i] != ' ') blank = false;
  // Decided before the digit checks below, which would reject blanks as unreadable.
  if (blank) return Date{};
  auto two = [&](size_t at) -> std::optional<int> {
    std::string_view p(t.data() + at, 2);
    if (!all_digits(p)) return std::nullopt;
    return to_int(p);
  };
  auto m = two(0), d = two(3), y = two(6);
  if (!m || !d || !y) return std::nullopt;
  int base_year = today.empty() ? 2000 : today.year;
  // The window runs from base_year - 79 to base_year + 20.
  int year = (base_year / 100) * 100 + *y;
  if (year > base_year + 20) year -= 100;
  if (year <= base_year - 80) year += 100;
  if (!valid(year, *m, *d)) return std::nullopt;
  return Date{year, *m, *d};
}

}  // namespace cw
