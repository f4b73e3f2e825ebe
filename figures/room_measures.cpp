/*
 * Turns the three sides of a room into areas and perimeter: 10 by 12 by 8 gives 120, 352, 472 and
 * 44.
 */
#include "figures/room_measures.h"

#include "base/money.h"

namespace cw::figures {

RoomMeasures room_measures(double length, double width, double height) {
  RoomMeasures m;
  m.floor = round_cents(length * width);
  m.walls = round_cents(height * (2 * (length + width)));
  m.walls_and_ceiling = m.floor + m.walls;
  m.perimeter = 2 * (length + width);
  return m;
}

}  // namespace cw::figures
