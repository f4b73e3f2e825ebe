/*
 * Error reporting on row 0 draws through the console's Screen; a fatal message stays there, while
 * the retry prompt borrows the row and gives it back once the user answers yes.
 */
#include "ui/failure.h"

namespace cw::ui {

namespace {

constexpr int kErrorRow = 0;

void clear_error_row(Screen& screen) { screen.clear_rect(kErrorRow, 0, kErrorRow, kCols - 1); }

}  // namespace

void report_fatal(Console& console, const cw::FatalError& error) {
  Screen& screen = console.screen();
  clear_error_row(screen);
  screen.write(kErrorRow, 0, error.what());
  console.present();
}

std::string open_error_text(std::string_view file_name, int error_code) {
  return "open error " + std::string(file_name) + " (" + std::to_string(error_code) + ")";
}

bool retry_prompt(Console& console, const std::string& message) {
  Screen& screen = console.screen();
  // Saved before the row is cleared, so that Y can bring back what stood there; N leaves the
  // question on the row and unwinds with ProgramEnd.
  const SavedRegion row_before = screen.save(kErrorRow, 0, kErrorRow, kCols - 1);
  clear_error_row(screen);
  // The question has the last columns of the row; a longer message yields them.
  screen.write(kErrorRow, 0, std::string_view(message).substr(0, kRetryQuestionCol));
  screen.write(kErrorRow, kRetryQuestionCol, "Retry? (Y/N)");
  for (;;) {
    const int k = console.wait_key();
    if (k == 'Y' || k == 'y') {
      screen.restore(row_before);
      return true;
    }
    if (k == 'N' || k == 'n') throw cw::ProgramEnd();
  }
}

}  // namespace cw::ui
