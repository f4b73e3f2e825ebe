/*
 * Runs the command that writes one estimate as a PDF. It opens the data folder, settles the output
 * name and has the document's bytes pass through a buffer to a file or to standard output. One
 * status runs through these steps: after a failure the later ones are skipped, and the message is
 * printed at the end.
 */
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "data/atomic_file.h"
#include "data/file_name.h"
#include "data/file_system.h"
#include "schema/layouts.h"
#include "tool/commands.h"
#include "tool/data_session.h"
#include "tool/estimate_document.h"

namespace cw::tool {

namespace {

constexpr size_t kChunk = 1 << 20;

// The document's bytes gathered into writes of a megabyte.
class Buffered {
 public:
  explicit Buffered(std::function<data::Status(const std::string&)> write) : write_(std::move(write)) {}
  data::Status add(const char* bytes, size_t size) {
    // A piece is never split, so a write can exceed the chunk: 1,000,000 bytes waiting plus
    // 100,000 make one write of 1,100,000. What stays below the limit waits for flush.
    pending_.append(bytes, size);
    return pending_.size() < kChunk ? data::Status::Ok() : flush();
  }
  data::Status flush() {
    if (pending_.empty()) return data::Status::Ok();
    data::Status st = write_(pending_);
    pending_.clear();
    return st;
  }

 private:
  std::function<data::Status(const std::string&)> write_;
  std::string pending_;
};

// The document written as it is made: beside its final name, synced and
// renamed into place once whole, or to standard output for "-".
data::Status write_document(const std::string& path, const std::function<data::Status(const DocumentSink&)>& make) {
  auto run = [&](Buffered& out) {
    data::Status st = make([&](const char* bytes, size_t size) { return out.add(bytes, size); });
    // The rest is flushed only if the whole document was made. Otherwise the failure itself is
    // returned.
    return st.ok() ? out.flush() : st;
  };
  if (path == "-") {
    Buffered out([](const std::string& bytes) {
      // Flushing at once lets a full disk or closed pipe show up here as an error, not after the
      // command has reported success.
      if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
        return data::Status::IoError("could not write to standard output", 0);
      return data::Status::Ok();
    });
    return run(out);
  }
  data::PosixFileSystem fs;
  if (fs.is_directory(path)) return data::Status::Invalid(path + " is a folder");
  return data::write_file_atomically(fs, path, [&](data::File& f) {
    // write_at needs a position, so the offset advances by each piece's size.
    uint64_t at = 0;
    Buffered out([&](const std::string& bytes) {
      data::Status st = f.write_at(at, bytes.data(), bytes.size());
      at += bytes.size();
      return st;
    });
    return run(out);
  });
}

}  // namespace

int estimate_pdf_command(const EstimatePdfOptions& options, std::ostream& err) {
  std::unique_ptr<DataSession> session;
  data::Status st = DataSession::open(options.folder, false, &session);
  EstimateDocumentInfo info;
  std::string output = options.output;
  if (st.ok()) {
    std::string name;
    // The name is worked out even when an output was given, so a number that cannot name a file
    // fails before any output is opened.
    st = data::estimate_file_name(data::to_upper(options.estimate), &name);
    if (output.empty()) output = name + ".pdf";
  }
  if (st.ok()) {
    st = write_document(output, [&](const DocumentSink& sink) {
      return write_estimate_document(session->areas().env(), session->settings(), options.estimate, options.paper,
                                     session->clock().today(), sink, &info);
    });
  }
  // There is no session if opening the folder failed, and the status then stays as it is.
  if (session) st = session->where(st);
  if (!st.ok()) {
    err << "claimwright-tool: " << st.message() << "\n";
    return kExitFailed;
  }
  if (!info.registered)
    err << "claimwright-tool: estimate " << info.number
        << " has no record in the estimate register: its identification is blank, with no overhead, profit or "
           "deductible (as the estimate summary prints it)\n";
  return kExitOk;
}

}  // namespace cw::tool
