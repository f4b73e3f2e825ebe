#pragma once
// Calendar dates as the tables keep them: year, month, day, or empty.
// Stored in a table as "YYYYMMDD" (blanks when empty); shown and typed as
// MM/DD/YY.
#include <optional>
#include <string>
#include <string_view>

namespace cw {

struct Date {
  int year = 0;   // four digits; 0 when empty
  int month = 0;  // 1-12
  int day = 0;    // 1-31

  bool empty() const { return year == 0; }
  friend bool operator==(const Date&, const Date&) = default;
  friend auto operator<=>(const Date&, const Date&) = default;

  static bool valid(int year, int month, int day);
  static int days_in_month(int year, int month);

  // "YYYYMMDD"; blank or unreadable text gives the empty date.
  static Date from_dbf(std::string_view text);
  std::string to_dbf() const;  // 8 characters, blanks when empty

  // "MM/DD/YY"; the empty date is "  /  /  ".
  std::string to_mdy() const;

  // Reads "MM/DD/YY" as typed into a date field. A two-digit year is placed in
  // the century that puts the date within eighty years before and twenty
  // years after `today`. All blanks give the empty date; an impossible or
  // partly filled date gives nullopt.
  static std::optional<Date> parse_mdy(std::string_view text, const Date& today);
};

}  // namespace cw
