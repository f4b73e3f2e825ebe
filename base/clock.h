#pragma once
// The one seam to the real clock. The program asks it for today's date (the
// date dialog's default) and for a monotonic time in milliseconds (the key
// decoder's Esc timeout). Tests pass a FixedClock.
#include <cstdint>

#include "base/date.h"

namespace cw {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date today() const = 0;
  virtual int64_t now_ms() const = 0;
};

class SystemClock final : public Clock {
 public:
  Date today() const override;
  int64_t now_ms() const override;
};

// A clock that moves only when told to.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(Date today = Date{2026, 12, 22}, int64_t ms = 0) : today_(today), ms_(ms) {}
  Date today() const override { return today_; }
  int64_t now_ms() const override { return ms_; }
  void set_today(Date d) { today_ = d; }
  void advance_ms(int64_t ms) { ms_ += ms; }

 private:
  Date today_;
  int64_t ms_;
};

}  // namespace cw
