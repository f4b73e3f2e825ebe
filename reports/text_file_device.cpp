/*
 * Turns a typed name into the file a report goes to, and writes the report there as one job.
 * begin() creates a scratch file beside the target, write() appends to it, and finish() syncs it,
 * renames it over the target and syncs the folder. begin() and the destructor both call discard(),
 * so a job left open is dropped with its scratch file.
 */
#include "reports/text_file_device.h"

#include <algorithm>

#include "data/atomic_file.h"
#include "data/file_name.h"

namespace cw::reports {

data::Status text_file_ref(std::string_view typed_name, data::FileRef* out) {
  const size_t last = typed_name.find_last_not_of(' ');
  std::string with_extension(last == std::string_view::npos ? std::string_view() : typed_name.substr(0, last + 1));
  const size_t after_drive = with_extension.size() >= 2 && with_extension[1] == ':' ? 2 : 0;
  // "abc " loses its blank, has no point and becomes "abc.PRN", while "b:abc.txt" is passed on as
  // typed.
  const size_t point = with_extension.find('.', after_drive);
  if (point == std::string::npos) {
    with_extension += ".PRN";
  } else {
    // A report must never replace a table, an index or the settings file.
    const std::string extension = data::to_upper(std::string_view(with_extension).substr(point + 1));
    if (extension == "DBF" || extension == "NTX" || extension == "MEM")
      return data::Status::Invalid("a report cannot be written to a ." + extension + " file");
  }
  return data::parse_file_ref(with_extension, out);
}

TextFileDevice::TextFileDevice(data::DataLocation& location, data::FileRef file)
    : location_(location), file_(std::move(file)) {}

TextFileDevice::~TextFileDevice() { discard(); }

data::Status TextFileDevice::begin() {
  discard();
  bool exists = false;
  CW_RETURN_IF_ERROR(location_.resolve(file_, &path_, &exists));
  data::FileSystem& fs = location_.fs();
  std::string scratch;
  CW_RETURN_IF_ERROR(data::create_scratch_beside(fs, path_, &scratch, &out_));
  // Kept only once the file exists, so discard() removes no name that this job did not create.
  scratch_ = scratch;
  written_ = 0;
  synced_ = false;
  return data::Status::Ok();
}

data::Status TextFileDevice::write(std::string_view bytes) {
  if (!out_) return data::Status::Invalid("no report is being written to " + data::to_string(file_));
  CW_RETURN_IF_ERROR(out_->write_at(written_, bytes.data(), bytes.size()));
  // Moves on only after a successful write, so a repeated write() starts at the same offset.
  written_ += bytes.size();
  return data::Status::Ok();
}

data::Status TextFileDevice::finish() {
  if (path_.empty()) return data::Status::Invalid("no report is being written to " + data::to_string(file_));
  data::FileSystem& fs = location_.fs();
  // A repeated finish() picks up where the last one failed: with synced_ set it goes straight to
  // the rename, with scratch_ empty straight to the folder sync.
  if (!scratch_.empty()) {
    if (!synced_) {
      CW_RETURN_IF_ERROR(out_->sync());
      out_.reset();
      synced_ = true;
    }
    CW_RETURN_IF_ERROR(fs.rename(scratch_, path_));
    scratch_.clear();
  }
  // Once the rename is made durable the job is over.
  CW_RETURN_IF_ERROR(fs.sync_dir(data::folder_of(path_)));
  path_.clear();
  return data::Status::Ok();
}

void TextFileDevice::discard() {
  out_.reset();
  if (!scratch_.empty()) (void)location_.fs().remove(scratch_);
  scratch_.clear();
  path_.clear();
}

}  // namespace cw::reports
