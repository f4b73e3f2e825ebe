#include "reports/spooler/spooler_device.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace cw::reports {

namespace {

constexpr const char* kJobTitle = "Claimwright report";

data::Status not_ready(const std::string& why) { return data::Status::IoError("printer not ready: " + why, EIO); }

struct DestDeleter {
  void operator()(cups_dest_t* d) const { cupsFreeDests(1, d); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestDeleter>;

struct HttpDeleter {
  void operator()(http_t* h) const { httpClose(h); }
};
using HttpPtr = std::unique_ptr<http_t, HttpDeleter>;

// The destination as the user's settings name it now: the server is looked
// up afresh (CUPS_SERVER, the client configuration) rather than taken from
// what the library remembered of an earlier call.
DestPtr default_destination() {
  cupsSetServer(nullptr);
  return DestPtr(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
}

bool option_is(const cups_dest_t& dest, const char* name, const char* value) {
  const char* v = cupsGetOption(name, dest.num_options, dest.options);
  return v != nullptr && std::strcmp(v, value) == 0;
}

}  // namespace

SpoolerDevice::~SpoolerDevice() { discard(); }

bool SpoolerDevice::is_ready() {
  const DestPtr dest = default_destination();
  if (!dest) return false;
  // printer-state 5 is "stopped"; a queue that rejects jobs cannot take one.
  if (option_is(*dest, "printer-state", "5")) return false;
  if (option_is(*dest, "printer-is-accepting-jobs", "false")) return false;
  return true;
}

data::Status SpoolerDevice::begin() {
  discard();
  spool_ = std::tmpfile();
  if (spool_ == nullptr) return data::Status::IoError(std::string("spool file: ") + std::strerror(errno), errno);
  return data::Status::Ok();
}

data::Status SpoolerDevice::write(std::string_view bytes) {
  if (spool_ == nullptr) return data::Status::Invalid("no report is being printed");
  const long before = std::ftell(spool_);
  if (std::fwrite(bytes.data(), 1, bytes.size(), spool_) != bytes.size()) {
    const int err = errno;
    // Nothing of a failed write counts: the next try starts where this one did.
    std::clearerr(spool_);
    if (before >= 0) std::fseek(spool_, before, SEEK_SET);
    return data::Status::IoError(std::string("spool file: ") + std::strerror(err), err);
  }
  return data::Status::Ok();
}

data::Status SpoolerDevice::finish() {
  if (spool_ == nullptr) return data::Status::Invalid("no report is being printed");
  // A try that failed half-way left the position inside the file.
  if (std::fflush(spool_) != 0 || std::fseek(spool_, 0, SEEK_END) != 0)
    return data::Status::IoError(std::string("spool file: ") + std::strerror(errno), errno);
  const long end = std::ftell(spool_);

  const DestPtr dest = default_destination();
  if (!dest) return not_ready(cupsLastErrorString());
  HttpPtr http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr));
  if (!http) return not_ready(cupsLastErrorString());

  const int job = cupsCreateJob(http.get(), dest->name, kJobTitle, 0, nullptr);
  if (job == 0) return not_ready(cupsLastErrorString());
  auto give_up = [&](const std::string& why) {
    cupsCancelJob2(http.get(), dest->name, job, 0);
    return not_ready(why);
  };
  if (cupsStartDocument(http.get(), dest->name, job, kJobTitle, CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
    return give_up(cupsLastErrorString());

  std::rewind(spool_);
  char buf[16384];
  long sent = 0;
  while (sent < end) {
    const size_t got = std::fread(buf, 1, sizeof buf, spool_);
    if (got == 0) return give_up("spool file could not be read");
    if (cupsWriteRequestData(http.get(), buf, got) != HTTP_STATUS_CONTINUE) return give_up(cupsLastErrorString());
    sent += static_cast<long>(got);
  }
  if (cupsFinishDocument(http.get(), dest->name) != IPP_STATUS_OK) return give_up(cupsLastErrorString());

  last_job_ = job;
  discard();
  return data::Status::Ok();
}

void SpoolerDevice::discard() {
  if (spool_ != nullptr) std::fclose(spool_);
  spool_ = nullptr;
}

}  // namespace cw::reports
