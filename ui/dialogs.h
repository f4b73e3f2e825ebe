#pragma once
// The small pop-ups: the wait box, the yes/no question, the error pop-up,
// the printer readiness check, and the cursor shape helpers. Every pop-up
// saves the area it covers (shadow included) and restores it before it
// returns, and sets back the colour it found.
#include <optional>
#include <string>
#include <string_view>

#include "ui/boxes.h"
#include "ui/console.h"
#include "ui/printer.h"

namespace cw::ui {

// What the wait box leaves behind for the call that takes it away: its
// columns and the screen area under it. Owned by whoever runs the program
// (one per run); it stays empty until the first show_wait_box.
struct WaitBoxState {
  bool shown_once = false;
  Coord left = 0, right = 0;
  SavedRegion under;
};

inline constexpr std::string_view kWaitDefaultMessage = "Now printing... please wait";

// WAITON. Shows a double-line box with shadow on rows 11-13, the message
// blinking inside, and sounds 800 Hz then 1600 Hz. The box is presented at
// once (the work it announces waits for no key) and stays until
// hide_wait_box. Returns true.
bool show_wait_box(Console& console, WaitBoxState& state, std::string_view message = kWaitDefaultMessage);
// WAITOFF. Takes the box of the latest show_wait_box away (sounding 1600 Hz
// then 800 Hz); before any show_wait_box it does nothing. Returns true.
bool hide_wait_box(Console& console, WaitBoxState& state);

// The colours of a pop-up. An empty `box` means the dialog's default; a
// `text` colour that is given is used as it is, even empty; one left out is
// the dialog's own choice (see each dialog).
struct PopupColors {
  std::optional<ColorSetting> box;   // left out: the dialog's own
  std::optional<ColorSetting> text;
  // Box and text in one colour, as the modules show their errors.
  static PopupColors both(const ColorSetting& color) { return {color, color}; }
};

// YES_NO. Asks a yes/no question and waits until Y, y, N or n is typed; every other
// key is ignored. "? Y/N " follows the only line, or the second when
// `message2` is not empty. Text colour left out: the box colour made bright.
bool ask_yes_no(Console& console, std::string_view message, std::string_view message2 = {},
                const PopupColors& colors = {});

// ERR_MSG. Shows an error pop-up titled "ERROR" and waits for one key. Text
// colour left out: bright white on the default box. Sounds 60 Hz then 40 Hz
// unless `sound` is false. Returns true.
bool show_error(Console& console, std::string_view message, const PopupColors& colors = {}, bool sound = true);

// PRINTOK. Checks that the printer is ready; while it is not, keeps the user in the
// "Printer Error" box until the printer reports ready after a key, or Esc
// gives up (false). True when printing may go ahead.
bool printer_ready(Console& console, Printer& printer);

// The hardware cursor shape (NEWCURS, CURS_TOP, CURS_BOT): start and end
// scan line, each cut to its low byte. A start line with bit 5 set (32)
// hides the cursor.
void set_cursor_lines(Screen& screen, int start_line, int end_line);
int cursor_top_line(const Screen& screen);
int cursor_bottom_line(const Screen& screen);

}  // namespace cw::ui
