#pragma once
// The one seam to the real clock. The program asks it for today's date (the
// date dialog's default) and for a monotonic time in milliseconds (the key
// decoder's Esc timeout); the tool asks for the local time of day too (the
// name of a backup). Tests pass a FixedClock.
#include <cstdint>

#include "base/date.h"

namespace cw {

// Hours 0-23 and minutes 0-59 of the local time.
struct TimeOfDay {
  int hour = 0;
  int minute = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date today() const = 0;
  virtual int64_t now_ms() const = 0;
  virtual TimeOfDay time_of_day() const = 0;
};

class SystemClock final : public Clock {
 public:
  Date today() const override;
  int64_t now_ms() const override;
  TimeOfDay time_of_day() const override;
};

// A clock that moves only when told to.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(Date today = Date{2026, 12, 22}, int64_t ms = 0) : today_(today), ms_(ms) {}
  Date today() const override { return today_; }
  int64_t now_ms() const override { return ms_; }
  TimeOfDay time_of_day() const override { return time_; }
  void set_today(Date d) { today_ = d; }
  void set_time_of_day(TimeOfDay t) { time_ = t; }
  void advance_ms(int64_t ms) { ms_ += ms; }

 private:
  Date today_;
  int64_t ms_;
  TimeOfDay time_;
};

}  // namespace cw
