#pragma once
// The pauses of the box animations, as real short sleeps. A delay unit is
// 8 ms, so the longest animation (some three dozen frames of one unit)
// stays well under half a second; the console shows each frame first.
#include "ui/console.h"

namespace cw::term {

class TerminalPacer final : public ui::Pacer {
 public:
  static constexpr int kDefaultMsPerUnit = 8;
  // No single pause is longer than this, whatever a caller asks.
  static constexpr int kMaxPauseMs = 2000;
  explicit TerminalPacer(int ms_per_unit = kDefaultMsPerUnit) : ms_per_unit_(ms_per_unit) {}
  void pause(int units) override;
  // The sleep a pause of `units` takes.
  int pause_ms(int units) const;

 private:
  int ms_per_unit_;
};

}  // namespace cw::term
