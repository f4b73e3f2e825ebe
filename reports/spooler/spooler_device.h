#pragma once
// The printer: the system's print spooler, reached through libcups. The
// printer is the user's default destination, found the usual way (the
// CUPS_SERVER, LPDEST and PRINTER variables, lpoptions, the client
// configuration). It is ready when that destination exists, is not stopped
// and accepts jobs. A report is kept in a private spool file while it is
// written and goes to the destination unchanged, as one raw job, when it is
// finished; a job the spooler refuses or loses is sent again from its
// start when finish() is called again.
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

  // The job number the spooler gave the last report delivered.
  int last_job() const { return last_job_; }

 private:
  std::FILE* spool_ = nullptr;
  int last_job_ = 0;
};

}  // namespace cw::reports
