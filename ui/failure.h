#pragma once
// How the program reports the failures that no module handles: a fatal
// error on row 0 before the program ends, and the "Retry? (Y/N)" prompt for
// a file that cannot be opened or a printer that fails.
#include <string>
#include <string_view>

#include "base/errors.h"
#include "ui/console.h"

namespace cw::ui {

inline constexpr std::string_view kPrinterNotReady = "printer not ready";
constexpr int kRetryQuestionCol = 65;

// Clears row 0 in the current colour, writes "Proc NAME line 0, description"
// from column 0 and shows the screen. The caller then ends the program.
void report_fatal(Console& console, const cw::FatalError& error);

// "open error NAME (CODE)", the message for a file that cannot be opened
// or created, with the system's error code.
std::string open_error_text(std::string_view file_name, int error_code);

// Shows `message` from column 0 and "Retry? (Y/N)" at column 65 of row 0,
// and waits until Y, y, N or n is typed. Y restores row 0 and returns true
// (the caller retries the operation); N throws cw::ProgramEnd.
bool retry_prompt(Console& console, const std::string& message);

}  // namespace cw::ui
