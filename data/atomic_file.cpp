#include "data/atomic_file.h"

#include <cerrno>
#include <memory>
#include <random>

#include "data/data_location.h"

namespace cw::data {

namespace {

// Twelve letters and digits (some 71 bits) from the system's random source.
std::string random_part() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::string out(12, '0');
  for (char& c : out) c = kChars[rd() % (sizeof kChars - 1)];
  return out;
}

}  // namespace

Status create_scratch_beside(FileSystem& fs, const std::string& path, std::string* scratch,
                             std::unique_ptr<File>* out) {
  constexpr int kAttempts = 16;
  Status st;
  for (int i = 0; i < kAttempts; ++i) {
    const std::string name = path + "." + random_part() + ".tmp";
    st = fs.open(name, OpenMode::kCreateNew, out);
    if (st.ok()) {
      *scratch = name;
      return st;
    }
    if (st.os_error() != EEXIST) return st;
  }
  return st;
}

Status write_file_atomically(FileSystem& fs, const std::string& path, const std::function<Status(File&)>& fill,
                             bool* replaced) {
  if (replaced) *replaced = false;
  std::string tmp;
  std::unique_ptr<File> file;
  CW_RETURN_IF_ERROR(create_scratch_beside(fs, path, &tmp, &file));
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
