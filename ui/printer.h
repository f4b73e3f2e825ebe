#pragma once
// The printer as the screen toolkit sees it: whether it reports ready, and
// where output goes. The print channel that writes the report bytes
// (reports/print_channel.h) implements it; this seam is what the readiness
// check and the failure report need of it.

namespace cw::ui {

class Printer {
 public:
  virtual ~Printer() = default;
  // The printer reports ready (for the print spooler: the default
  // destination exists, is not stopped and accepts jobs).
  virtual bool is_ready() = 0;
  // Positioned output (row/column writes of a report) goes to the printer.
  virtual void route_output_to_printer() = 0;
  // Console output (streamed lines) is echoed to the printer as well.
  virtual void echo_console_to_printer() = 0;
  // Positioned output back to the screen and no more echo to the printer;
  // used when an error must be shown while a report prints.
  virtual void route_output_to_screen() = 0;
  // Turns console output to the screen off or on.
  virtual void set_console_output(bool on) = 0;
};

}  // namespace cw::ui
