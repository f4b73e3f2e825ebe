#pragma once
// Finding a file by name without regard to case (data/data_location.h) in a
// folder of any size, without listing the folder for every look-up.
//
// FolderLookup stands in front of the file system the data location was
// given. A folder's listing is kept, sorted by the upper-case form of each
// name, together with the folder's stamp (FileSystem::folder_stamp); a
// look-up costs one stamp of the folder and a binary search while the stamp
// is unchanged, and lists the folder again once anything changed it. Files
// this program creates, renames or erases go through FolderLookup as well
// (DataLocation::fs() is it), which forgets the listings of the folders
// concerned at once: a stamp may not move for changes made within the same
// tick of the file system's clock. A file system that cannot stamp its
// folders (the in-memory one of the tests) is listed for every look-up.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/file_system.h"

namespace cw::data {

class FolderLookup final : public FileSystem {
 public:
  explicit FolderLookup(FileSystem& base) : base_(base) {}

  // The entry of `folder` whose name equals `name` without regard to case:
  // the one spelled exactly so, else the first in byte order; "" when none.
  std::string find(const std::string& folder, std::string_view name);

  Status open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) override;
  bool exists(const std::string& path) override { return base_.exists(path); }
  bool is_directory(const std::string& path) override { return base_.is_directory(path); }
  Status remove(const std::string& path) override;
  Status rename(const std::string& from, const std::string& to) override;
  Status list(const std::string& dir, std::vector<std::string>* names) override { return base_.list(dir, names); }
  Status sync_dir(const std::string& dir) override { return base_.sync_dir(dir); }
  bool folder_stamp(const std::string& dir, FolderStamp* out) override { return base_.folder_stamp(dir, out); }

 private:
  struct Listing {
    FolderStamp stamp;
    std::vector<std::pair<std::string, std::string>> names;  // (upper case, as spelled), sorted
  };
  void forget_folder_of(const std::string& path);

  FileSystem& base_;
  std::map<std::string, Listing> listings_;
};

}  // namespace cw::data
