#pragma once
// The lookup picker: a pop-up pick list over an indexed table in a framed
// box with a shadow, with incremental search on the index key. The user
// moves the highlight to an entry and presses Enter (or leaves with Esc);
// the table stays on the highlighted record, and when the picker was opened
// from an entry field by a hot key the field receives the entry's key.
#include <functional>
#include <optional>
#include <string>

#include "data/work_areas.h"
#include "ui/color.h"
#include "ui/color_scheme.h"
#include "ui/console.h"

namespace cw::maint {

// A column of the pick list: a function of the current record.
using PickColumn = std::function<std::string(const data::Table&)>;

struct PickList {
  int area = 1;          // work area of the open table to pick from
  PickColumn field1;     // its value is what an entry field receives
  std::string head1;
  PickColumn field2;     // optional second column
  std::string head2;
  std::optional<ui::ColorSetting> box_color;  // "+w/b" when left out
  int top = 0, left = 0, bottom = 0, right = 0;
};

// The picker (HELPLOOK). Leaves the console's last key at 13 (chosen) or 27
// (cancelled); the screen, the colour and the selected work area are as
// they were.
void pick_from_list(ui::Console& console, data::WorkAreas& data, const ui::ColorScheme& colors, const PickList& list);

// Lets the user choose the current estimate from the estimate register
// (ESTSTART). Sets *estnumb and *edescript from the highlighted entry, also
// after Esc; the caller tells a cancel by the last key (27). An empty
// register gives a blank number. A number that cannot name the estimate's
// files is refused in the error pop-up and counts as a cancel (last key 27,
// blank number).
void pick_estimate(ui::Console& console, data::WorkAreas& data, const ui::ColorScheme& colors, std::string* estnumb,
                   std::string* edescript);

// True when the estimate number can name the estimate's files; otherwise
// the error pop-up says so ("Estimate number ../UP cannot name its files!").
bool estimate_number_names_files(ui::Console& console, const ui::ColorScheme& colors, const std::string& number);

// The cost-code picker bound to F9 while the line form's cost code is
// entered (CODEDRIVER); the cost codes are open in work area 5.
void pick_cost_code(ui::Console& console, data::WorkAreas& data, const ui::ColorScheme& colors);

}  // namespace cw::maint
