#pragma once
// The room of a phase as the quantity calculator works it out from the
// length, width and height: floor area and wall area (each rounded to
// cents, as the calculator rounds its results), walls and ceiling (the two
// rounded areas added), and the perimeter. Measures, not money: doubles.
namespace cw::figures {

struct RoomMeasures {
  double floor = 0;              // length x width
  double walls = 0;              // height x 2 (length + width)
  double walls_and_ceiling = 0;  // floor + walls
  double perimeter = 0;          // 2 (length + width), not rounded
};

RoomMeasures room_measures(double length, double width, double height);

}  // namespace cw::figures
