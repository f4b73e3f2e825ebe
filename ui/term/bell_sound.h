#pragma once
// The PC speaker's tones, on a terminal: the bell. The program sounds short
// sequences of tones (a pair for an error); a terminal bell for each would
// ring twice, so the bell rings at most once in a short interval. Tones do
// not pause the program as the speaker did: nothing waits for a sound.
// A terminal without a bell flashes instead, if it can, or stays silent.
#include <cstdint>

#include "base/clock.h"
#include "ui/console.h"
#include "ui/term/terminal_session.h"

namespace cw::term {

// Decides which tones ring: the first, and then one no sooner than
// `quiet_ms` after the last that rang.
class BellLimiter {
 public:
  static constexpr int kDefaultQuietMs = 250;
  explicit BellLimiter(const Clock& clock, int quiet_ms = kDefaultQuietMs) : clock_(clock), quiet_ms_(quiet_ms) {}
  bool should_ring();

 private:
  const Clock& clock_;
  int quiet_ms_;
  bool rang_ = false;
  int64_t last_ring_ms_ = 0;
};

class BellSound final : public ui::Sound {
 public:
  BellSound(TerminalSession& session, const Clock& clock, int quiet_ms = BellLimiter::kDefaultQuietMs)
      : session_(session), limiter_(clock, quiet_ms) {}
  void tone(int hz, int ticks) override;
  int rings() const { return rings_; }

 private:
  TerminalSession& session_;
  BellLimiter limiter_;
  int rings_ = 0;
};

}  // namespace cw::term
