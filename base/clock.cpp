/*
 * Reads the system's wall clock for the local date and time, and a separate steady clock for
 * measuring intervals.
 */
#include "base/clock.h"

#include <chrono>
#include <ctime>

namespace cw {

Date SystemClock::today() const {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

TimeOfDay SystemClock::time_of_day() const {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return TimeOfDay{tm.tm_hour, tm.tm_min};
}

int64_t SystemClock::now_ms() const {
  using namespace std::chrono;
  // The starting point is arbitrary, so only differences between two readings mean anything.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace cw
