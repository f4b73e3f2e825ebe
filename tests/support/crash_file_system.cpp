/*
 * Simulates in memory a disk that can lose its power, so that tests can see what survives. File
 * contents and folder names each exist twice, live and durable, with a queue of the changes made
 * since the last sync. A write or rename shows at once in the live state and joins its queue; sync
 * settles one file's contents and sync_dir one folder's names. Calls that change or sync something
 * pass through mutate(), which counts them and can switch the power off. power_cut() then picks
 * the queued changes that reach the disk and starts again from the result, and handles opened
 * before it give errors.
 */
#include "tests/support/crash_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cw::data {

namespace {

void apply_change(std::string& data, const CrashFileSystem::Inode::Change& c) {
  // For a truncation, offset holds the new size, and a larger size fills up with zeros. A write
  // past the end does the same to the gap: two bytes at offset 5 of a three-byte file make seven
  // bytes, with 3 and 4 zero.
  if (c.truncate) {
    data.resize(static_cast<size_t>(c.offset), '\0');
    return;
  }
  const size_t end = static_cast<size_t>(c.offset) + c.bytes.size();
  if (data.size() < end) data.resize(end, '\0');
  std::memcpy(data.data() + c.offset, c.bytes.data(), c.bytes.size());
}

// Only the sectors in `keep` of a write reach the disk; the file grows to
// the write's end all the same.
void apply_torn(std::string& data, const CrashFileSystem::Inode::Change& c, std::mt19937& rng) {
  const size_t end = static_cast<size_t>(c.offset) + c.bytes.size();
  if (data.size() < end) data.resize(end, '\0');
  const size_t s = CrashFileSystem::kSectorSize;
  for (size_t at = static_cast<size_t>(c.offset); at < end;) {
    // Pieces end at sector borders of the file, not of the write. If sectors had 512 bytes, 600
    // bytes from offset 500 would split into 12, 512 and 76.
    const size_t sector_end = std::min(end, (at / s + 1) * s);
    // A piece that is not copied keeps what was there before, or zeros where the file has just
    // grown.
    if (rng() % 2 == 0) std::memcpy(data.data() + at, c.bytes.data() + (at - c.offset), sector_end - at);
    at = sector_end;
  }
}

// An open handle holds an inode number, not a name, so renaming or removing the file does not
// disturb it; the path serves only the messages. It also remembers the generation it was opened
// in, and must not outlive its file system.
class CrashFile final : public File {
 public:
  CrashFile(CrashFileSystem* fs, int inode, bool writable, std::string path)
      : fs_(fs), inode_(inode), writable_(writable), gen_(fs->generation()), path_(std::move(path)) {}

  Status read_at(uint64_t offset, size_t n, char* dst, size_t* got) override {
    *got = 0;
    CrashFileSystem::Inode* node = alive();
    if (!node) return dead();
    const std::string& d = node->live;
    // Reading at or past the end is no error: it succeeds with *got at 0. A read that runs over
    // the end is cut short, so 5 bytes from offset 8 of 10 give 2.
    if (offset >= d.size()) return Status::Ok();
    *got = std::min(n, d.size() - static_cast<size_t>(offset));
    std::memcpy(dst, d.data() + offset, *got);
    return Status::Ok();
  }

  Status write_at(uint64_t offset, const char* src, size_t n) override {
    if (!writable_) return Status::IoError("write " + path_ + ": opened for reading", EBADF);
    CrashFileSystem::Inode* node = alive();
    // Refusals for a read-only or outdated handle come before mutate() and so do not count towards
    // the planned cut. Once the power is off, neither the live contents nor the queue changes.
    if (!node || !fs_->mutate()) return dead();
    CrashFileSystem::Inode::Change c;
    c.offset = offset;
    c.bytes.assign(src, n);
    apply_change(node->live, c);
    node->pending.push_back(std::move(c));
    return Status::Ok();
  }

  Status size(uint64_t* out) override {
    CrashFileSystem::Inode* node = alive();
    if (!node) return dead();
    *out = node->live.size();
    return Status::Ok();
  }

  Status truncate(uint64_t size) override {
    if (!writable_) return Status::IoError("truncate " + path_ + ": opened for reading", EBADF);
    CrashFileSystem::Inode* node = alive();
    if (!node || !fs_->mutate()) return dead();
    CrashFileSystem::Inode::Change c;
    c.truncate = true;
    c.offset = size;
    apply_change(node->live, c);
    node->pending.push_back(std::move(c));
    return Status::Ok();
  }

  Status sync() override {
    CrashFileSystem::Inode* node = alive();
    if (!node || !fs_->mutate()) return dead();
    // The live contents already include every queued change, so the queue can go. The name of a
    // new file is not covered; that takes sync_dir on its folder.
    node->durable = node->live;
    node->pending.clear();
    return Status::Ok();
  }

 private:
  // Looked up anew on each call, because set_image replaces the whole inode table and a kept
  // pointer would dangle.
  CrashFileSystem::Inode* alive() { return gen_ == fs_->generation() ? fs_->inode(inode_) : nullptr; }
  Status dead() const { return Status::IoError("I/O error on " + path_ + " (power lost)", EIO); }

  CrashFileSystem* fs_;
  int inode_;
  bool writable_;
  uint64_t gen_;
  std::string path_;
};

}  // namespace

std::string CrashFileSystem::folder_of_path(const std::string& path) {
  // "/data/A" gives "/data"; "/A" and a bare "A" both give the empty string, which is_directory
  // accepts as a folder.
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

Status CrashFileSystem::power_error(const std::string& what, const std::string& path) const {
  return Status::IoError(what + " " + path + ": I/O error (power lost)", EIO);
}

bool CrashFileSystem::mutate() {
  ++calls_;
  // The call that reaches the limit is itself the first to fail. With 7 calls counted,
  // cut_after(3) sets the limit to 10: calls 8 and 9 work, the tenth does not, nor does any later
  // one until power_cut or set_image.
  if (cut_at_ != 0 && calls_ >= cut_at_) power_off_ = true;
  return !power_off_;
}

CrashFileSystem::Inode* CrashFileSystem::inode(int id) {
  auto it = img_.inodes.find(id);
  return it == img_.inodes.end() ? nullptr : &it->second;
}

void CrashFileSystem::cut_after(int n) { cut_at_ = n <= 0 ? 0 : calls_ + n; }

size_t CrashFileSystem::pending_changes() const {
  size_t n = img_.pending_folder.size();
  for (const auto& [id, node] : img_.inodes) n += node.pending.size();
  return n;
}

Status CrashFileSystem::open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) {
  if (img_.dirs.count(path)) return Status::IoError("open " + path + ": is a directory", EISDIR);
  auto it = img_.live_names.find(path);
  if (mode == OpenMode::kCreateNew) {
    const std::string folder = folder_of_path(path);
    if (!is_directory(folder)) return Status::NotFound("open " + path + ": no such folder", 3);
    if (it != img_.live_names.end()) return Status::IoError("open " + path + ": file exists", EEXIST);
    if (!mutate()) return power_error("create", path);
    const int id = img_.next_inode++;
    // The bare index expression creates an empty inode. If a cut keeps the name but none of the
    // writes, the file is there with nothing in it.
    img_.inodes[id];
    img_.live_names[path] = id;
    img_.pending_folder.push_back({FolderChange::kLink, folder, path, "", id});
    *out = std::make_unique<CrashFile>(this, id, true, path);
    return Status::Ok();
  }
  if (it == img_.live_names.end()) return Status::NotFound("open " + path + ": no such file", 2);
  *out = std::make_unique<CrashFile>(this, it->second, mode == OpenMode::kReadWrite, path);
  return Status::Ok();
}

bool CrashFileSystem::exists(const std::string& path) {
  return img_.live_names.count(path) > 0 || img_.dirs.count(path) > 0;
}

bool CrashFileSystem::is_directory(const std::string& path) { return path.empty() || img_.dirs.count(path) > 0; }

Status CrashFileSystem::remove(const std::string& path) {
  if (img_.live_names.count(path) == 0) return Status::NotFound("remove " + path + ": no such file", 2);
  if (!mutate()) return power_error("remove", path);
  // Only the name goes. The inode stays for handles still open, and because the durable table may
  // bring the name back after a cut.
  img_.live_names.erase(path);
  img_.pending_folder.push_back({FolderChange::kUnlink, folder_of_path(path), path, "", 0});
  return Status::Ok();
}

Status CrashFileSystem::rename(const std::string& from, const std::string& to) {
  auto it = img_.live_names.find(from);
  if (it == img_.live_names.end()) return Status::NotFound("rename " + from + ": no such file", 2);
  if (!mutate()) return power_error("rename", from);
  // The number is saved first, since erasing the entry invalidates `it`. A file already at the new
  // name is replaced.
  const int id = it->second;
  img_.live_names.erase(it);
  img_.live_names[to] = id;
  // One queue entry covers both names, so a cut keeps or loses the rename as a whole. It belongs
  // to the folder of the new name, and syncing that folder settles it.
  img_.pending_folder.push_back({FolderChange::kRename, folder_of_path(to), from, to, 0});
  return Status::Ok();
}

Status CrashFileSystem::list(const std::string& dir, std::vector<std::string>* names) {
  if (!is_directory(dir)) return Status::NotFound("list " + dir + ": no such folder", 3);
  names->clear();
  // The closing slash keeps "/data" from matching "/database"; a further slash in the rest marks
  // something deeper, which is left out.
  const std::string prefix = dir.empty() ? std::string() : dir + "/";
  for (const auto& [path, id] : img_.live_names) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = path.substr(prefix.size());
    if (rest.find('/') == std::string::npos) names->push_back(rest);
  }
  for (const std::string& d : img_.dirs) {
    if (d.size() > prefix.size() && d.compare(0, prefix.size(), prefix) == 0 &&
        d.find('/', prefix.size()) == std::string::npos) {
      names->push_back(d.substr(prefix.size()));
    }
  }
  std::sort(names->begin(), names->end());
  return Status::Ok();
}

namespace {

// Makes one folder change on a name table; false when it cannot be made.
bool apply_folder_change(std::map<std::string, int>& names, const CrashFileSystem::FolderChange& c) {
  using FC = CrashFileSystem::FolderChange;
  switch (c.kind) {
    case FC::kLink: names[c.path] = c.inode; return true;
    case FC::kUnlink: return names.erase(c.path) > 0;
    case FC::kRename: {
      auto it = names.find(c.path);
      // The old name can be missing when a cut lost the change that made it. Callers ignore the
      // false, so such a change simply has no effect.
      if (it == names.end()) return false;
      const int id = it->second;
      names.erase(it);
      names[c.to] = id;
      return true;
    }
  }
  return false;
}

}  // namespace

Status CrashFileSystem::sync_dir(const std::string& dir) {
  if (!is_directory(dir)) return Status::NotFound("sync " + dir + ": no such folder", 3);
  if (!mutate()) return power_error("sync", dir);
  std::vector<FolderChange> rest;
  // Changes are replayed in the order they were made, since a rename may depend on an earlier
  // link. Those of other folders wait in the queue, also in order.
  for (const FolderChange& c : img_.pending_folder) {
    if (c.folder == dir) {
      (void)apply_folder_change(img_.durable_names, c);
    } else {
      rest.push_back(c);
    }
  }
  img_.pending_folder = std::move(rest);
  return Status::Ok();
}

void CrashFileSystem::make_directory(const std::string& path) { img_.dirs.insert(path); }

std::string CrashFileSystem::contents(const std::string& path) const {
  auto it = img_.live_names.find(path);
  if (it == img_.live_names.end()) return {};
  return img_.inodes.at(it->second).live;
}

// Makes everything durable at once without mutate(), so it neither counts as a call nor needs the
// power on.
void CrashFileSystem::settle() {
  for (auto& [id, node] : img_.inodes) {
    node.durable = node.live;
    node.pending.clear();
  }
  img_.durable_names = img_.live_names;
  img_.pending_folder.clear();
}

void CrashFileSystem::set_image(const Image& img) {
  img_ = img;
  // Handles from before the swap now fail, as their inode numbers may mean other files in the new
  // image. The call count runs on, which does no harm because cut_after counts from its present
  // value.
  ++generation_;
  cut_at_ = 0;
  power_off_ = false;
}

namespace {

// Which of n unsynced changes reach the disk, in the order they do.
std::vector<size_t> survivors(size_t n, CrashFileSystem::Survival s, bool may_reorder, std::mt19937& rng) {
  using S = CrashFileSystem::Survival;
  std::vector<size_t> kept;
  switch (s) {
    case S::kNothing: break;
    case S::kEverything:
      for (size_t i = 0; i < n; ++i) kept.push_back(i);
      break;
    case S::kPrefix: {
      // The prefix may be anything from nothing to all: for n = 3, k is 0 to 3.
      const size_t k = n == 0 ? 0 : rng() % (n + 1);
      for (size_t i = 0; i < k; ++i) kept.push_back(i);
      break;
    }
    case S::kSubsetInOrder:
    case S::kSubsetAnyOrder:
    case S::kTornWrite:
      for (size_t i = 0; i < n; ++i)
        if (rng() % 2 == 0) kept.push_back(i);
      // Only file changes may be shuffled; power_cut passes false for folder changes, which keep
      // their order.
      if (s == S::kSubsetAnyOrder && may_reorder) std::shuffle(kept.begin(), kept.end(), rng);
      break;
  }
  return kept;
}

}  // namespace

void CrashFileSystem::power_cut(Survival survival, std::mt19937& rng) {
  for (auto& [id, node] : img_.inodes) {
    std::vector<size_t> kept = survivors(node.pending.size(), survival, true, rng);
    // The torn one: a kept write (not a truncation), if there is any.
    size_t torn = kept.size();
    if (survival == Survival::kTornWrite && !kept.empty()) {
      const size_t pick = rng() % kept.size();
      // `torn` starts one past the last index, which matches no change. It stays there if the pick
      // falls on a truncation, and then nothing is torn.
      if (!node.pending[kept[pick]].truncate) torn = pick;
    }
    // Rebuilding starts from the last synced contents, not the live ones, so a change that is not
    // kept leaves no trace.
    std::string disk = node.durable;
    for (size_t i = 0; i < kept.size(); ++i) {
      if (i == torn) {
        apply_torn(disk, node.pending[kept[i]], rng);
      } else {
        apply_change(disk, node.pending[kept[i]]);
      }
    }
    node.durable = disk;
    node.live = disk;
    node.pending.clear();
  }
  // Names are drawn separately from contents, so a rename can survive while the data written
  // before it is lost.
  for (size_t i : survivors(img_.pending_folder.size(), survival, false, rng)) {
    (void)apply_folder_change(img_.durable_names, img_.pending_folder[i]);
  }
  img_.pending_folder.clear();
  img_.live_names = img_.durable_names;
  ++generation_;
  cut_at_ = 0;
  power_off_ = false;
}

}  // namespace cw::data
