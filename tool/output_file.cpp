#include "tool/output_file.h"

#include <cstdio>
#include <memory>

#include "data/atomic_file.h"
#include "data/file_system.h"

namespace cw::tool {

data::Status write_output(const std::string& path, std::string_view bytes) {
  if (path == "-") {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
      return data::Status::IoError("could not write to standard output", 0);
    return data::Status::Ok();
  }
  data::PosixFileSystem fs;
  if (fs.is_directory(path)) return data::Status::Invalid(path + " is a folder");
  return data::write_file_atomically(fs, path, [&](data::File& f) { return f.write_at(0, bytes.data(), bytes.size()); });
}

data::Status read_input(const std::string& path, std::string* bytes) {
  data::PosixFileSystem fs;
  if (fs.is_directory(path)) return data::Status::Invalid(path + " is a folder");
  std::unique_ptr<data::File> f;
  CW_RETURN_IF_ERROR(fs.open(path, data::OpenMode::kRead, &f));
  uint64_t size = 0;
  CW_RETURN_IF_ERROR(f->size(&size));
  bytes->assign(static_cast<size_t>(size), '\0');
  size_t got = 0;
  CW_RETURN_IF_ERROR(f->read_at(0, bytes->size(), bytes->data(), &got));
  bytes->resize(got);
  return data::Status::Ok();
}

}  // namespace cw::tool
