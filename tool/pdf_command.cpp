/*
 * Renders a printed report as a PDF, moving both through memory in blocks. pdf_command opens the
 * report, settles the output name and gives render_pdf a FileSource to read from and a FileSink to
 * write to. The sink holds back a tail that must be flushed once drawing is done. The render
 * result and the status of the file write are kept apart, so that a report without pages, a failed
 * rendering and a failed write each get their own message.
 */
#include <cstdio>
#include <memory>

#include "data/atomic_file.h"
#include "data/file_system.h"
#include "reports/pdf/pdf_render.h"
#include "tool/commands.h"

namespace cw::tool {

namespace {

constexpr size_t kChunk = 1 << 20;

// REPORT.PRN -> REPORT.pdf (any case of the extension); another name gets
// .pdf added.
std::string pdf_name_for(const std::string& report) {
  const size_t slash = report.find_last_of('/');
  const size_t dot = report.find_last_of('.');
  // The dot must come after the first character of the file name: out.d/REPORT has its dot in the
  // folder and becomes out.d/REPORT.pdf, and jobs/.PRN becomes jobs/.PRN.pdf.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) return report.substr(0, dot) + ".pdf";
  return report + ".pdf";
}

// The report file, read a megabyte at a time.
class FileSource final : public reports::pdf::ByteSource {
 public:
  explicit FileSource(data::File& file) : file_(file) {}
  bool rewind(std::string*) override {
    offset_ = 0;
    return true;
  }
  bool read(std::string* chunk, std::string* error) override {
    chunk->resize(kChunk);
    size_t got = 0;
    const data::Status st = file_.read_at(offset_, kChunk, chunk->data(), &got);
    if (!st.ok()) {
      *error = st.message();
      return false;
    }
    // At the end of the file got is 0, and the call succeeds with an empty chunk.
    chunk->resize(got);
    offset_ += got;
    return true;
  }

 private:
  data::File& file_;
  uint64_t offset_ = 0;
};

// The PDF as it is drawn, gathered into large writes: to the scratch file
// beside the output, or to standard output.
class FileSink final : public reports::pdf::ByteSink {
 public:
  explicit FileSink(data::File* file) : file_(file) {}
  bool write(std::string_view bytes, std::string* error) override {
    pending_.append(bytes);
    // flush runs only once a full megabyte has gathered; until then the write succeeds without any
    // output.
    return pending_.size() < kChunk || flush(error);
  }
  bool flush(std::string* error) {
    if (pending_.empty()) return true;
    if (file_ != nullptr) {
      const data::Status st = file_->write_at(offset_, pending_.data(), pending_.size());
      if (!st.ok()) {
        *error = st.message();
        return false;
      }
    } else if (std::fwrite(pending_.data(), 1, pending_.size(), stdout) != pending_.size()) {
      *error = "could not write to standard output";
      return false;
    }
    offset_ += pending_.size();
    pending_.clear();
    return true;
  }

 private:
  data::File* file_;
  uint64_t offset_ = 0;
  std::string pending_;
};

}  // namespace

int pdf_command(const PdfOptions& options, std::ostream& err) {
  data::PosixFileSystem fs;
  std::unique_ptr<data::File> input;
  data::Status st = fs.is_directory(options.report) ? data::Status::Invalid(options.report + " is a folder")
                                                     : fs.open(options.report, data::OpenMode::kRead, &input);
  if (!st.ok()) {
    err << "claimwright-tool: cannot read " << options.report << ": " << st.message() << "\n";
    return kExitFailed;
  }
  const std::string output = options.output.empty() ? pdf_name_for(options.report) : options.output;
  // Happens without -o when the report is itself called something like notes.pdf.
  if (output == options.report) {
    err << "claimwright-tool: the PDF would replace the report itself; give another name with -o\n";
    return kExitFailed;
  }
  FileSource source(*input);
  reports::pdf::RenderResult result;
  // The full result is stored outside the lambda, because write_file_atomically passes on only a
  // Status, which cannot tell kNoPages from other failures.
  auto render = [&](data::File* file) {
    FileSink sink(file);
    result = reports::pdf::render_pdf(source, options.paper, sink);
    std::string error;
    // A failure to write the tail is turned into a failed result, so that an incomplete PDF does
    // not count as rendered.
    if (result.ok() && !sink.flush(&error)) {
      result.outcome = reports::pdf::RenderResult::Outcome::kFailed;
      result.message = error;
    }
    return result.ok() ? data::Status::Ok() : data::Status::Invalid(result.message);
  };
  if (output == "-") {
    // The returned status can be dropped, since result carries the same outcome and is checked
    // below.
    render(nullptr);
    if (result.ok() && std::fflush(stdout) != 0) {
      err << "claimwright-tool: could not write to standard output\n";
      return kExitFailed;
    }
  } else if (fs.is_directory(output)) {
    st = data::Status::Invalid(output + " is a folder");
  } else {
    st = data::write_file_atomically(fs, output, [&](data::File& f) { return render(&f); });
  }
  if (result.outcome == reports::pdf::RenderResult::Outcome::kNoPages) {
    err << "claimwright-tool: " << options.report << " " << result.message << "\n";
    return kExitFailed;
  }
  // Checked before st, which also holds an error after a failed rendering and would wrongly blame
  // the output file.
  if (!result.ok()) {
    err << "claimwright-tool: " << options.report << ": " << result.message << "\n";
    return kExitFailed;
  }
  if (!st.ok()) {
    err << "claimwright-tool: cannot write " << output << ": " << st.message() << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace cw::tool
