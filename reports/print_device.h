#pragma once
// Where the bytes of a report go: the printer (the system's print spooler,
// reports/spooler/) or a text file (reports/text_file_device.h); tests use a
// recording device. The print channel (reports/print_channel.h) turns the
// report's placed texts into bytes and hands them to one device; the device
// receives exactly the bytes a .PRN file holds.
//
// One report is one job: begin(), any number of write() calls, then
// finish() to deliver it, or discard() to give it up. When finish() fails,
// calling it again delivers the whole report again from its start, so a
// device keeps what it was given until the job is finished or discarded.
#include <string_view>

#include "data/status.h"

namespace cw::reports {

class PrintDevice {
 public:
  virtual ~PrintDevice() = default;
  // The device can take a report now (for the printer: its destination
  // exists, is not stopped and accepts jobs).
  virtual bool is_ready() = 0;
  // A new job. A job that was still open is discarded first.
  virtual data::Status begin() = 0;
  // The next bytes of the job; on failure nothing of them was taken, so the
  // same call can be made again.
  virtual data::Status write(std::string_view bytes) = 0;
  // Delivers the job. On failure the job stays open and can be finished
  // again (from its start) or discarded.
  virtual data::Status finish() = 0;
  // Drops the open job, if any; nothing of it is delivered.
  virtual void discard() = 0;
  // The title of the next job, as the printer's queue lists it (the report
  // and the estimate); a device without a queue has no use for it.
  virtual void name_job(std::string_view title) { (void)title; }
};

}  // namespace cw::reports
