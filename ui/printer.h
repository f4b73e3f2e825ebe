#pragma once
// The printer as the screen toolkit sees it: whether it reports ready. The
// print channel that writes the report bytes (reports/print_channel.h)
// implements it; the readiness check (ui/dialogs.h) is all the screen needs
// of a printer.

namespace cw::ui {

class Printer {
 public:
  virtual ~Printer() = default;
  // The printer reports ready (for the print spooler: the default
  // destination exists, is not stopped and accepts jobs).
  virtual bool is_ready() = 0;
};

}  // namespace cw::ui
