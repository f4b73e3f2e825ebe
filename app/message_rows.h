#pragma once
// The title row 0 and the message row 24 that every module uses, and the
// clearing of the work area between them. Each procedure sets the colour it
// found back before it returns.
#include <string_view>

#include "app/app_state.h"
#include "ui/console.h"

namespace cw::app {

// 80 characters 177 (medium shade): the background of rows 0 and 24.
std::string_view pattern_row();

// Row 0: the pattern, then the text with a blank before and after, centred.
void topmessage(ui::Screen& screen, const AppState& app, std::string_view text);
// Row 24: the same as topmessage.
void botmessage(ui::Screen& screen, const AppState& app, std::string_view text);
// Row 24: the pattern only.
void botclear(ui::Screen& screen, const AppState& app);
// Rows 1-23 cleared to blanks in the plain colour.
void clearmid(ui::Screen& screen, const AppState& app);

}  // namespace cw::app
