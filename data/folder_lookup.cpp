#include "data/folder_lookup.h"

#include <algorithm>

#include "data/data_location.h"
#include "data/file_name.h"

namespace cw::data {

namespace {

// The match among `names` (sorted) for `name`: spelled exactly so, else the
// first in byte order.
std::string pick(const std::vector<std::pair<std::string, std::string>>& names, std::string_view name) {
  const std::string upper = to_upper(name);
  auto it = std::lower_bound(names.begin(), names.end(), upper,
                             [](const std::pair<std::string, std::string>& e, const std::string& u) { return e.first < u; });
  std::string found;
  for (; it != names.end() && it->first == upper; ++it) {
    if (it->second == name) return it->second;
    if (found.empty()) found = it->second;
  }
  return found;
}

// The key a folder's listing is kept under: its path without slashes at the
// end, so that "DATA/" (a start folder as given) and "DATA" (the folder of
// "DATA/E7.DBF") are one folder and a change to either forgets its listing.
std::string folder_key(const std::string& folder) {
  size_t n = folder.size();
  while (n > 1 && folder[n - 1] == '/') --n;
  return folder.substr(0, n);
}

}  // namespace

std::string FolderLookup::find(const std::string& folder, std::string_view name) {
  const std::string key = folder_key(folder);
  FolderStamp stamp;
  const bool stamped = base_.folder_stamp(folder, &stamp);
  if (stamped) {
    auto it = listings_.find(key);
    if (it != listings_.end() && it->second.stamp == stamp) return pick(it->second.names, name);
  }
  std::vector<std::string> entries;
  if (!base_.list(folder, &entries).ok()) {
    listings_.erase(key);
    return {};
  }
  Listing l;
  l.stamp = stamp;
  l.names.reserve(entries.size());
  for (std::string& e : entries) {
    std::string upper = to_upper(e);
    l.names.emplace_back(std::move(upper), std::move(e));
  }
  std::sort(l.names.begin(), l.names.end());
  std::string found = pick(l.names, name);
  if (stamped) {
    listings_[key] = std::move(l);
  } else {
    listings_.erase(key);
  }
  return found;
}

void FolderLookup::forget_folder_of(const std::string& path) { listings_.erase(folder_key(folder_of(path))); }

Status FolderLookup::open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) {
  if (mode == OpenMode::kCreateNew) forget_folder_of(path);
  return base_.open(path, mode, out);
}

Status FolderLookup::remove(const std::string& path) {
  forget_folder_of(path);
  return base_.remove(path);
}

Status FolderLookup::rename(const std::string& from, const std::string& to) {
  forget_folder_of(from);
  forget_folder_of(to);
  return base_.rename(from, to);
}

}  // namespace cw::data
