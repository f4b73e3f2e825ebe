#pragma once
// One whole run of the program on a console, in the folder it was started
// in: the data engine is set up over that folder, the program runs until
// Quit, and an error no module handles is reported on row 0.
#include <string>
#include <vector>

#include "base/clock.h"
#include "data/file_system.h"
#include "reports/print_device.h"
#include "ui/console.h"

namespace cw::app {

// Reports print on `printer`. Returns the process exit status: 0 after Quit or when the user ended the
// program at a "Retry?" prompt, 1 after an error no module handled, whose
// row-0 report then also goes to *fatal_report (the caller prints it once
// the terminal is back, where it stays readable), and what can help with
// it to *fatal_hint (app/recovery_hint.h; a line each, none when the
// error names no data file).
int run_program(ui::Console& console, const Clock& clock, data::FileSystem& fs, const std::string& start_folder,
                reports::PrintDevice& printer, std::string* fatal_report = nullptr,
                std::vector<std::string>* fatal_hint = nullptr);

}  // namespace cw::app
