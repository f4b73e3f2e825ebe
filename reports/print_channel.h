#pragma once
// The print channel: where every report writes. A report places texts at a
// page row and column; while positioned output goes to the printer channel
// the channel turns each placing into bytes for its device:
//
//   1. a row above the current one ejects the page first;
//   2. CR LF (13 10) for each row down, the column back to 0;
//   3. a column left of the current one: a single CR (13), column 0 (on
//      paper the text that follows overprints the row);
//   4. spaces up to the column;
//   5. the text itself, trailing spaces included.
//
// An eject is FF CR (12 13) and puts row and column back to 0. There is no
// left margin, and nothing follows the last FF CR. Control characters inside
// a placed text (from a damaged data file) go out as blanks, so they can
// neither move the paper nor put the channel's row and column out of step.
//
// The channel leads to the printer device, or, while redirected, to a text
// file. A report is one job on its device: the printer job starts with the
// first byte and is delivered when output goes back to the screen; the
// text file is created when the channel is redirected to it and delivered
// when the redirection ends. A device that fails brings up the row-0
// prompt with "Retry? (Y/N)" ("printer not ready" for the printer, "open
// error NAME (code)" for the file): Y tries again (a printer job is sent
// again from its start), N ends the program. abandon() gives the report up
// without delivering anything.
//
// While positioned output goes to the screen, placed texts are written on
// the screen as any module writes there.
//
// It is also the printer as the dialogs see it (ui::Printer): readiness and
// the routing calls of the printer check; and the page the report layouts
// place their texts on (figures::PageSink).
#include <functional>
#include <string>
#include <string_view>

#include "data/open_error.h"
#include "data/status.h"
#include "figures/report_layouts.h"
#include "reports/print_device.h"
#include "ui/console.h"
#include "ui/printer.h"

namespace cw::reports {

class PrintChannel final : public ui::Printer, public figures::PageSink {
 public:
  PrintChannel(ui::Console& console, PrintDevice& printer);
  ~PrintChannel() override;
  PrintChannel(const PrintChannel&) = delete;
  PrintChannel& operator=(const PrintChannel&) = delete;

  // ---- ui::Printer ----
  bool is_ready() override { return printer_.is_ready(); }

  // Placed texts go to the printer (or the text file the channel leads to).
  void route_output_to_printer() { to_printer_ = true; }
  // Delivers the printer job, if one was started, and sends placed texts to
  // the screen again.
  void route_output_to_screen();

  // The printer channel leads to `file` (created now) until
  // end_redirection(). `file_name` names it in the open-error prompt,
  // answered through `open_errors` (null: no prompt; a failure then ends
  // the program with its report).
  void redirect_to(PrintDevice& file, std::string file_name, data::OpenErrorHandler* open_errors);
  // The text file is complete: delivered, and the channel leads to the
  // printer again.
  void end_redirection();
  // Gives the running report up: nothing more is delivered, open jobs are
  // dropped, row and column start again at 0, output goes to the screen.
  void abandon();

  // The title the printer's queue shows for the report being printed.
  void name_job(std::string_view title) { printer_.name_job(title); }

  // ---- the report's output ----
  void say(int row, int col, std::string_view text) override;
  void eject() override;

  int row() const { return row_; }
  int col() const { return col_; }
  bool to_printer() const { return to_printer_; }
  bool redirected() const { return file_ != nullptr; }

  // PAGE: the number the next page header prints.
  int page = 0;

 private:
  PrintDevice& target() { return file_ ? *file_ : printer_; }
  // The printer job starts with its first byte (a text file was begun
  // when the channel was redirected to it).
  void open_printer_job();
  void put(std::string_view bytes);
  void flush();
  // Runs a device operation until it succeeds; each failure brings up the
  // retry prompt of the current target.
  void until_done(const char* what, const std::function<data::Status()>& operation);

  ui::Console& console_;
  PrintDevice& printer_;
  PrintDevice* file_ = nullptr;
  std::string file_name_;
  data::OpenErrorHandler* open_errors_ = nullptr;
  bool printer_job_open_ = false;

  bool to_printer_ = false;
  int row_ = 0, col_ = 0;
  std::string pending_;  // bytes not yet handed to the device, handed on from 64 KiB on
};

// A job's title from a report's page heading and the estimate it prints
// (none for a listing): "Estimate Summary 00123".
std::string job_title(std::string_view heading, std::string_view estimate = {});

}  // namespace cw::reports
