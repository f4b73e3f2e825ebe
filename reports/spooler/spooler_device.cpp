#include "reports/spooler/spooler_device.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "reports/pdf/pdf_render.h"

namespace cw::reports {

namespace {

constexpr const char* kJobTitle = "Claimwright report";
// The user's choice for one queue (lpoptions -p QUEUE -o claimwright-print=raw).
constexpr const char* kFormatOption = "claimwright-print";
// The make and model CUPS gives a queue without a driver.
constexpr const char* kRawQueueModel = "Local Raw Printer";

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

struct DestInfoDeleter {
  void operator()(cups_dinfo_t* d) const { cupsFreeDestInfo(d); }
};

// How the destination takes a report: as a PDF on the given paper, or
// (false) as the printer's own bytes.
bool takes_pdf(http_t* http, cups_dest_t* dest, pdf::Paper* paper) {
  const char* forced = cupsGetOption(kFormatOption, dest->num_options, dest->options);
  if (forced != nullptr && std::strcmp(forced, "raw") == 0) return false;
  // A raw queue names every format CUPS knows as supported, PDF among
  // them, and passes each job to the device untouched.
  if ((forced == nullptr || std::strcmp(forced, "pdf") != 0) && option_is(*dest, "printer-make-and-model", kRawQueueModel))
    return false;
  std::unique_ptr<cups_dinfo_t, DestInfoDeleter> info(cupsCopyDestInfo(http, dest));
  bool pdf = forced != nullptr && std::strcmp(forced, "pdf") == 0;
  if (!pdf && info) {
    ipp_attribute_t* formats = cupsFindDestSupported(http, dest, info.get(), "document-format");
    for (int i = 0; formats != nullptr && i < ippGetCount(formats); ++i) {
      const char* f = ippGetString(formats, i, nullptr);
      if (f != nullptr && std::strcmp(f, CUPS_FORMAT_PDF) == 0) pdf = true;
    }
  }
  if (pdf && info) {
    // ISO sizes (iso_a4_210x297mm) are A4 here; North American ones Letter.
    ipp_attribute_t* media = cupsFindDestDefault(http, dest, info.get(), "media");
    const char* m = media != nullptr ? ippGetString(media, 0, nullptr) : nullptr;
    *paper = m != nullptr && std::strncmp(m, "iso_", 4) == 0 ? pdf::Paper::kA4 : pdf::Paper::kLetter;
  }
  return pdf;
}

// The spool file, read from its start in large pieces.
class SpoolSource final : public pdf::ByteSource {
 public:
  explicit SpoolSource(std::FILE* spool) : spool_(spool) {}
  bool rewind(std::string* error) override {
    if (std::fseek(spool_, 0, SEEK_SET) == 0) return true;
    *error = std::string("spool file: ") + std::strerror(errno);
    return false;
  }
  bool read(std::string* chunk, std::string* error) override {
    chunk->resize(1 << 16);
    const size_t got = std::fread(chunk->data(), 1, chunk->size(), spool_);
    chunk->resize(got);
    if (got == 0 && std::ferror(spool_)) {
      *error = "spool file could not be read";
      return false;
    }
    return true;
  }

 private:
  std::FILE* spool_;
};

// The job's document, sent to the spooler as it is made.
class JobSink final : public pdf::ByteSink {
 public:
  explicit JobSink(http_t* http) : http_(http) {}
  bool write(std::string_view bytes, std::string* error) override {
    if (cupsWriteRequestData(http_, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE) return true;
    *error = cupsLastErrorString();
    return false;
  }

 private:
  http_t* http_;
};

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

  pdf::Paper paper = pdf::Paper::kLetter;
  const bool as_pdf = takes_pdf(http.get(), dest.get(), &paper);
  const std::string title = title_.empty() ? kJobTitle : title_;
  const int job = cupsCreateJob(http.get(), dest->name, title.c_str(), 0, nullptr);
  if (job == 0) return not_ready(cupsLastErrorString());
  auto give_up = [&](const std::string& why) {
    cupsCancelJob2(http.get(), dest->name, job, 0);
    return not_ready(why);
  };
  if (cupsStartDocument(http.get(), dest->name, job, title.c_str(), as_pdf ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE)
    return give_up(cupsLastErrorString());

  if (as_pdf) {
    SpoolSource source(spool_);
    JobSink sink(http.get());
    const pdf::RenderResult drawn = pdf::render_pdf(source, paper, sink);
    // A report of no page at all still goes as one blank sheet, as the
    // printer would feed it.
    if (drawn.outcome == pdf::RenderResult::Outcome::kNoPages) {
      pdf::StringSource blank("\f");
      const pdf::RenderResult sheet = pdf::render_pdf(blank, paper, sink);
      if (!sheet.ok()) return give_up(sheet.message);
    } else if (!drawn.ok()) {
      return give_up(drawn.message);
    }
  } else {
    std::rewind(spool_);
    char buf[16384];
    long sent = 0;
    while (sent < end) {
      const size_t got = std::fread(buf, 1, sizeof buf, spool_);
      if (got == 0) return give_up("spool file could not be read");
      if (cupsWriteRequestData(http.get(), buf, got) != HTTP_STATUS_CONTINUE) return give_up(cupsLastErrorString());
      sent += static_cast<long>(got);
    }
  }
  if (cupsFinishDocument(http.get(), dest->name) != IPP_STATUS_OK) return give_up(cupsLastErrorString());

  last_job_ = job;
  last_pdf_ = as_pdf;
  title_.clear();
  discard();
  return data::Status::Ok();
}

void SpoolerDevice::discard() {
  if (spool_ != nullptr) std::fclose(spool_);
  spool_ = nullptr;
}

}  // namespace cw::reports
