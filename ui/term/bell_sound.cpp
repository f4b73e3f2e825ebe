/*
 * Rings the terminal bell for audible tones; a suppressed tone leaves the last ring time alone, so
 * steady tones cannot silence it.
 */
#include "ui/term/bell_sound.h"

namespace cw::term {

bool BellLimiter::should_ring() {
  const int64_t now = clock_.now_ms();
  if (rang_ && now - last_ring_ms_ < quiet_ms_) return false;
  rang_ = true;
  last_ring_ms_ = now;
  return true;
}

void BellSound::tone(int hz, int ticks) {
  if (hz <= 0 || ticks <= 0) return;  // a silent tone
  if (!limiter_.should_ring()) return;
  session_.beep();
  ++rings_;
}

}  // namespace cw::term
