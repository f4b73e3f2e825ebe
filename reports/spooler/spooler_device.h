#pragma once
// The printer: the system's print spooler, reached through libcups. The
// printer is the user's default destination, found the usual way (the
// CUPS_SERVER, LPDEST and PRINTER variables, lpoptions, the client
// configuration). It is ready when that destination exists, is not stopped
// and accepts jobs. A report is kept in a private spool file while it is
// written and goes to the destination as one job when it is finished; a
// job the spooler refuses or loses is sent again from its start when
// finish() is called again.
//
// What the job holds depends on what the destination takes. A queue with a
// driver or an office printer that takes PDF (its document-format-supported
// names application/pdf) gets the report drawn as a PDF from the same bytes
// (reports/pdf/), on the destination's default paper (A4 or US Letter).
// A raw queue (no driver: a text or dot-matrix printer on a port) and one
// that takes no PDF get the bytes unchanged, as a raw job. The user's
// option claimwright-print=raw or =pdf for the queue (lpoptions -p QUEUE -o
// claimwright-print=raw) overrides what the destination says.
//
// Only the program's main constructs it; everything else sees a
// reports::PrintDevice.
#include <cstdio>
#include <string>

#include "reports/print_device.h"

namespace cw::reports {

class SpoolerDevice final : public PrintDevice {
 public:
  SpoolerDevice() = default;
  ~SpoolerDevice() override;
  SpoolerDevice(const SpoolerDevice&) = delete;
  SpoolerDevice& operator=(const SpoolerDevice&) = delete;

  bool is_ready() override;
  data::Status begin() override;
  data::Status write(std::string_view bytes) override;
  data::Status finish() override;
  void discard() override;
  void name_job(std::string_view title) override { title_ = title; }

  // The job number the spooler gave the last report delivered, and whether
  // it went as a PDF.
  int last_job() const { return last_job_; }
  bool last_job_was_pdf() const { return last_pdf_; }

 private:
  std::FILE* spool_ = nullptr;
  int last_job_ = 0;
  bool last_pdf_ = false;
  std::string title_;
};

}  // namespace cw::reports
