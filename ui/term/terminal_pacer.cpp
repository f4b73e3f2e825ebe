/*
 * Turns delay units into a bounded sleep that blocks the calling thread.
 */
#include "ui/term/terminal_pacer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace cw::term {

int TerminalPacer::pause_ms(int units) const {
  if (units <= 0) return 0;
  // The product is formed in long long, so a huge count reaches the cap without overflowing int.
  return static_cast<int>(std::min<long long>(static_cast<long long>(units) * ms_per_unit_, kMaxPauseMs));
}

void TerminalPacer::pause(int units) {
  const int ms = pause_ms(units);
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace cw::term
