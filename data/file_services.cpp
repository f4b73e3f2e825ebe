/*
 * Moves whole files through memory: the DataLocation resolves a name to a path, then its file
 * system does the work. Reading and writing each run as one closure under with_open_retry, so the
 * lookup belongs to the attempt. Copying is a read followed by a write; erasing and the existence
 * test go without that wrapper.
 */
#include "data/file_services.h"

#include <memory>
#include <string>

#include "data/atomic_file.h"

namespace cw::data {

Status read_whole_file(DataLocation& location, const FileRef& file, std::string* bytes, OpenErrorHandler* open_errors,
                       uint64_t max_size, std::string_view too_large) {
  return with_open_retry(open_errors, to_string(file), [&]() -> Status {
    std::string path;
    bool exists = false;
    CW_RETURN_IF_ERROR(location.resolve(file, &path, &exists));
    if (!exists) return Status::NotFound("open " + to_string(file) + ": no such file", kDosFileNotFound);
    std::unique_ptr<File> f;
    CW_RETURN_IF_ERROR(location.fs().open(path, OpenMode::kRead, &f));
    uint64_t size = 0;
    CW_RETURN_IF_ERROR(f->size(&size));
    // The size is tested before the buffer is resized, so an oversized file costs no allocation
    // and leaves `bytes` as it was.
    if (size > max_size) return Status::Corrupt(file.name + ": " + std::string(too_large));
    bytes->resize(static_cast<size_t>(size));
    size_t got = 0;
    CW_RETURN_IF_ERROR(f->read_at(0, bytes->size(), bytes->data(), &got));
    // A file that shrank after its size was taken reads short: with 100 bytes expected and 60
    // read, this drops the 40 left over.
    bytes->resize(got);
    return Status::Ok();
  });
}

Status write_whole_file(DataLocation& location, const FileRef& file, std::string_view bytes,
                        OpenErrorHandler* open_errors) {
  return with_open_retry(open_errors, to_string(file), [&]() -> Status {
    std::string path;
    bool exists = false;
    CW_RETURN_IF_ERROR(location.resolve(file, &path, &exists));
    return write_file_atomically(location.fs(), path,
                                 [&](File& f) { return f.write_at(0, bytes.data(), bytes.size()); });
  });
}

Status copy_file(DataLocation& location, const FileRef& from, const FileRef& to, OpenErrorHandler* open_errors) {
  // The source is complete in memory before the target is touched, so a failed read leaves the
  // target alone.
  std::string bytes;
  CW_RETURN_IF_ERROR(read_whole_file(location, from, &bytes, open_errors));
  return write_whole_file(location, to, bytes, open_errors);
}

Status erase_file(DataLocation& location, const FileRef& file) {
  std::string path;
  bool exists = false;
  CW_RETURN_IF_ERROR(location.resolve(file, &path, &exists));
  if (!exists) return Status::Ok();
  Status st = location.fs().remove(path);
  // The file may vanish between the lookup and the removal; that counts as erased.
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
