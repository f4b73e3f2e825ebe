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
#include <optional>
#include <string>

#include "reports/report_context.h"
#include "reports/text_file_device.h"

namespace cw::reports {

// Where one report goes: the printer, or a text file of the name typed
// (TOFILE and TEXTFILE), or nowhere when the user gave up.
struct PrintDestination {
  enum class Kind { kCancelled, kPrinter, kTextFile };
  Kind kind = Kind::kPrinter;
  std::string text_file;  // for a text file: the name typed (upper case, blank-filled to 8)

  static PrintDestination cancelled() { return {Kind::kCancelled, {}}; }
  static PrintDestination printer() { return {Kind::kPrinter, {}}; }
  static PrintDestination file(std::string name) { return {Kind::kTextFile, std::move(name)}; }
};

// The print options dialog (MOPTION: "1", "2" or Enter alone): the printer,
// or after "2" the text file named in the file name dialog; cancelled when
// the user left either field with Esc.
PrintDestination print_options_dialog(ReportContext& r);

// The file name dialog (GETFILE): the name typed (upper case, blank-filled
// to 8), or none when the user left with Esc. The field is not left with a
// blank name or one that cannot be a file name.
std::optional<std::string> ask_text_file_name(ReportContext& r);

class PrintSession {
 public:
  explicit PrintSession(ReportContext& r) : r_(r) {}
  ~PrintSession();
  PrintSession(const PrintSession&) = delete;
  PrintSession& operator=(const PrintSession&) = delete;

  // PRINTGO: for the printer, the printer check (the "Printer Error" box
  // while the printer is not ready; Esc gives up: false); for a text file,
  // the channel is redirected to the file, created now (the open-error
  // prompt while it cannot be). True when the report may print. The
  // listings' PRINTOK is this with the printer.
  bool start(const PrintDestination& destination);

  // The closing sequence: eject; the text file completed; output back to
  // the screen (the printer job delivered); the wait box taken away.
  void close();

 private:
  ReportContext& r_;
  std::unique_ptr<TextFileDevice> file_;
  bool started_ = false;
};

}  // namespace cw::reports
