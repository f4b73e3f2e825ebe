/*
 * Writes go to a randomly named scratch file that takes the target's place by rename, and a later
 * sweep of the folder deletes leftovers by the shape of their names alone. Creation and sweep
 * therefore have to agree on the 12 random characters, their alphabet and the ending, which are
 * spelled out separately in each.
 */
#include "data/atomic_file.h"

#include <cerrno>
#include <memory>
#include <random>
#include <vector>

#include "data/data_location.h"

namespace cw::data {

namespace {

// Twelve letters and digits (some 71 bits) from the system's random source.
std::string random_part() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::string out(12, '0');
  // The - 1 leaves out the terminating NUL, so the index runs from 0 to 61.
  for (char& c : out) c = kChars[rd() % (sizeof kChars - 1)];
  return out;
}

}  // namespace

bool is_scratch_name(std::string_view name) {
  constexpr size_t kRandom = 12;
  constexpr std::string_view kEnd = ".tmp";
  if (name.size() < 1 + 1 + kRandom + kEnd.size()) return false;
  if (name.substr(name.size() - kEnd.size()) != kEnd) return false;
  // For "A.", 12 characters and ".tmp", 18 in all, this gives 18 - 4 - 12 - 1 = 1; the length
  // check above keeps it from wrapping below zero.
  const size_t dot = name.size() - kEnd.size() - kRandom - 1;
  if (name[dot] != '.') return false;
  for (size_t i = dot + 1; i < dot + 1 + kRandom; ++i) {
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

Status remove_scratch_files(FileSystem& fs, const std::string& folder) {
  std::vector<std::string> names;
  CW_RETURN_IF_ERROR(fs.list(folder, &names));
  bool removed = false;
  for (const auto& n : names) {
    if (!is_scratch_name(n)) continue;
    Status st = fs.remove(join_path(folder, n));
    // A file already gone counts as removed; any other failure ends the sweep before the folder
    // sync.
    if (!st.ok() && st.code() != Status::Code::kNotFound) return st;
    removed = true;
  }
  return removed ? fs.sync_dir(folder) : Status::Ok();
}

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
    // Only a taken name is worth another draw; after 16 of them the caller gets the last EEXIST
    // status.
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
  // Closes the file before it is renamed or removed, on failure too.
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
