#include "data/file_services.h"

#include <memory>
#include <string>

#include "data/atomic_file.h"

namespace cw::data {

Status copy_file(DataLocation& location, const FileRef& from, const FileRef& to, OpenErrorHandler* open_errors) {
  FileSystem& fs = location.fs();
  std::string bytes;
  CW_RETURN_IF_ERROR(with_open_retry(open_errors, to_string(from), [&]() -> Status {
    std::string path;
    bool exists = false;
    CW_RETURN_IF_ERROR(location.resolve(from, &path, &exists));
    if (!exists) return Status::NotFound("open " + to_string(from) + ": no such file", kDosFileNotFound);
    std::unique_ptr<File> f;
    CW_RETURN_IF_ERROR(fs.open(path, OpenMode::kRead, &f));
    uint64_t size = 0;
    CW_RETURN_IF_ERROR(f->size(&size));
    bytes.resize(static_cast<size_t>(size));
    size_t got = 0;
    CW_RETURN_IF_ERROR(f->read_at(0, bytes.size(), bytes.data(), &got));
    bytes.resize(got);
    return Status::Ok();
  }));
  return with_open_retry(open_errors, to_string(to), [&]() -> Status {
    std::string path;
    bool exists = false;
    CW_RETURN_IF_ERROR(location.resolve(to, &path, &exists));
    return write_file_atomically(fs, path, [&](File& f) { return f.write_at(0, bytes.data(), bytes.size()); });
  });
}

Status erase_file(DataLocation& location, const FileRef& file) {
  std::string path;
  bool exists = false;
  CW_RETURN_IF_ERROR(location.resolve(file, &path, &exists));
  if (!exists) return Status::Ok();
  Status st = location.fs().remove(path);
  if (st.code() == Status::Code::kNotFound) return Status::Ok();
  CW_RETURN_IF_ERROR(st);
  // As after a rename: until the folder is synced a power cut can bring the
  // file back.
  return location.fs().sync_dir(folder_of(path));
}

bool file_exists(DataLocation& location, const FileRef& file) {
  std::string path;
  bool exists = false;
  return location.resolve(file, &path, &exists).ok() && exists;
}

}  // namespace cw::data
