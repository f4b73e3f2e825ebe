/*
 * Works out a quantity from a room's measurements and runs the entry form around that arithmetic.
 * The form edits the measurements and the choice in the caller's LineValues, so they keep their
 * new values whether or not the quantity is taken over.
 */
#include "estimate/calculator.h"

#include "base/money.h"
#include "ui/boxes.h"
#include "ui/picture.h"

namespace cw::estimate {

// For a room of 12 by 10 and 8 high, the choices 1 to 5 give 120, 44, 352, 472 and 960.
double calculated_quantity(char choice, double l, double w, double h, double unchanged) {
  switch (choice) {
    case '1': return round_cents(l * w);
    case '2': return 2 * (l + w);
    case '3': return round_cents(h * (2 * (l + w)));
    // Each part is rounded before adding, so this equals choice 1 plus choice 3: 1.004 and 2.004
    // give 3.00, not 3.01.
    case '4': return round_cents(l * w) + round_cents(h * (2 * (l + w)));
    case '5': return round_cents((h * l) * w);
    default: return unchanged;
  }
}

double run_calculator(ui::Console& console, const ui::ColorScheme& colors, ui::EntrySettings& entry, LineValues& line,
            bool adding) {
  ui::Screen& s = console.screen();
  ui::exploding_box(console, 11, 2, 18, 40, {.frame = ui::Frame::kDoubleSides});
  const auto form_color = s.set_color(colors.panelcolor);
  s.write(12, 4, "Length:");
  s.write(13, 4, " Width:");
  s.write(14, 4, "Height:");
  s.write(17, 4, "Compute (1-5):");
  s.set_color(form_color);
  s.write(12, 22, "1 area");
  s.write(13, 22, "2 perimeter");
  s.write(14, 22, "3 four walls area");
  s.write(15, 22, "4 walls + ceiling");
  s.write(16, 22, "5 volume");

  ui::Entry e(console, entry);
  e.field(12, 12, "MLENGTH", line.length, "9999.99");
  e.field(13, 12, "MWIDTH", line.width, "9999.99");
  e.field(14, 12, "MHEIGHT", line.height, "9999.99");
  e.field(17, 19, "MCOMPUTE", line.compute, "@!", [&line] {
    // The blank in the list lets the user leave the choice open.
    return line.compute.size() == 1 && std::string_view("12345 ").find(line.compute[0]) != std::string_view::npos;
  });
  e.read();  // Esc ends the calculator only; the result is taken from the values as they stand

  // A blank choice yields the 0.0 passed here, which also becomes the line's quantity when adding.
  const double qqty = calculated_quantity(line.compute.empty() ? ' ' : line.compute[0], line.length, line.width,
                                          line.height, 0.0);
  s.write(17, 22, "Result >");
  s.write(17, 31, ui::format_number(qqty, "99999.99"));
  if (adding) line.qty = qqty;
  return qqty;
}

}  // namespace cw::estimate
