#pragma once
// Choosing where a report goes and getting it there:
//
// - the print options dialog of the two estimate reports ("1" the printer,
//   "2" a text file, Enter alone the printer) and the file name dialog
//   behind "2" (GETFILE);
// - PrintSession, one report run on the print channel: the printer check
//   (PRINTGO for the estimate reports, which skips it for a text file;
//   the listings' PRINTOK), the redirection to the text file, and the
//   closing sequence. A session that ends without its closing sequence (an
//   error, or the program ended at a "Retry?" prompt) gives the report up:
//   nothing half-printed is delivered and no half-written file replaces
//   one that was there.
#include <memory>
#include <string>

#include "reports/report_context.h"
#include "reports/text_file_device.h"

namespace cw::reports {

// The print options dialog. Returns the choice (MOPTION: "1", "2" or " ");
// after "2" the file name dialog has run and state.to_file tells whether a
// name was given. The console's last key is Esc when the user gave up at
// either field; the caller then ends the report.
std::string print_options_dialog(ReportContext& r);

// The file name dialog (GETFILE): state.text_file becomes the name typed
// (upper case, blank-filled to 8). The field is not left with a blank name
// or one that cannot be a file name; Esc leaves it (the last key tells).
void ask_text_file_name(ReportContext& r);

class PrintSession {
 public:
  explicit PrintSession(ReportContext& r) : r_(r) {}
  ~PrintSession();
  PrintSession(const PrintSession&) = delete;
  PrintSession& operator=(const PrintSession&) = delete;

  // PRINTGO: with state.to_file false, the printer check (the "Printer
  // Error" box while the printer is not ready; Esc gives up: false). Then
  // positioned output goes to the print channel and, for a text file, the
  // channel is redirected to the file, created now (the open-error prompt
  // while it cannot be). True when the report may print.
  bool check_printer_or_file();
  // PRINTOK for the listings: always the printer.
  bool check_printer();

  // The closing sequence: eject; the text file completed; console output
  // back on; output back to the screen (the printer job delivered); the
  // wait box taken away.
  void close();

 private:
  ReportContext& r_;
  std::unique_ptr<TextFileDevice> file_;
  bool started_ = false;
};

}  // namespace cw::reports
