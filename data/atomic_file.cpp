#include "data/atomic_file.h"

#include <memory>

#include "data/data_location.h"

namespace cw::data {

Status write_file_atomically(FileSystem& fs, const std::string& path, const std::function<Status(File&)>& fill,
                             bool* replaced) {
  if (replaced) *replaced = false;
  const std::string tmp = beside_path(fs, path);
  std::unique_ptr<File> file;
  CW_RETURN_IF_ERROR(fs.open(tmp, OpenMode::kCreate, &file));
  Status st = fill(*file);
  if (st.ok()) st = file->sync();
  file.reset();
  if (st.ok()) st = fs.rename(tmp, path);
  if (!st.ok()) {
    (void)fs.remove(tmp);
    return st;
  }
  if (replaced) *replaced = true;
  return fs.sync_dir(folder_of(path));
}

}  // namespace cw::data
