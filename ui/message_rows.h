#pragma once
// The title row 0 and the message row 24 that every module uses, and the
// clearing of the work area between them. Each procedure sets the colour it
// found back before it returns.
#include <string_view>

#include "ui/color_scheme.h"
#include "ui/screen.h"

namespace cw::ui {

// 80 characters 177 (medium shade): the background of rows 0 and 24.
std::string_view pattern_row();

// TOPMESSAGE. Row 0: the pattern, then the text with a blank before and after, centred.
void show_top_message(Screen& screen, const ColorScheme& colors, std::string_view text);
// BOTMESSAGE. Row 24: the same as show_top_message.
void show_bottom_message(Screen& screen, const ColorScheme& colors, std::string_view text);
// BOTCLEAR. Row 24: the pattern only.
void clear_bottom_message(Screen& screen, const ColorScheme& colors);
// CLEARMID. Rows 1-23 cleared to blanks in the plain colour.
void clear_work_area(Screen& screen, const ColorScheme& colors);

}  // namespace cw::ui
