#pragma once
// A file system that loses power.
//
// CrashFileSystem keeps its files in memory the way a disk with a page cache
// keeps them: every write, truncation, creation, rename and removal is seen
// at once by whoever reads (the cache), but reaches the disk only when it is
// synced: a file's own writes by File::sync(), a folder's entries (new
// files, renames, removals) by sync_dir(). A file's sync does not make its
// name durable, nor a folder's sync the file's contents.
//
// power_cut() is the moment the power goes: the disk keeps what was synced
// and, of what was not, what the chosen Survival lets through; then the
// machine starts again with that image. Open files die with the power (every
// later call on them fails). cut_after(n) makes the nth mutating call from
// now the last one tried: it and every later one fail with EIO and change
// nothing, as if the power had gone at that instant, so a test can stop a
// writer at an exact step and then take the image with power_cut().
//
// What survives of the unsynced changes, per file and per folder:
//   kNothing        none of them
//   kEverything     all of them
//   kPrefix         the first k, in order, for a random k
//   kSubsetInOrder  a random subset, applied in the order they were made
//   kSubsetAnyOrder a random subset of each file's writes, applied in a
//                   random order (a later write may be overtaken by an
//                   earlier one); folder changes keep their order
//   kTornWrite      a random subset in order, and one of the kept writes
//                   torn: only some of its 512-byte sectors reach the disk
//                   (the file's size grows all the same, the sectors that did
//                   not arrive read as what was there, or as zero bytes)
// A folder change that can no longer be made in the image (a rename whose
// source was never created there) is passed over.
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/file_system.h"

namespace cw::data {

class CrashFileSystem final : public FileSystem {
 public:
  enum class Survival { kNothing, kEverything, kPrefix, kSubsetInOrder, kSubsetAnyOrder, kTornWrite };
  static constexpr Survival kAllSurvivals[] = {Survival::kNothing,       Survival::kEverything,
                                               Survival::kPrefix,        Survival::kSubsetInOrder,
                                               Survival::kSubsetAnyOrder, Survival::kTornWrite};
  static constexpr size_t kSectorSize = 512;

  CrashFileSystem() = default;

  Status open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) override;
  bool exists(const std::string& path) override;
  bool is_directory(const std::string& path) override;
  Status remove(const std::string& path) override;
  Status rename(const std::string& from, const std::string& to) override;
  Status list(const std::string& dir, std::vector<std::string>* names) override;
  Status sync_dir(const std::string& dir) override;

  // Test helpers; each takes effect on the disk at once.
  void make_directory(const std::string& path);
  // The contents as a reader sees them now; empty when there is no file.
  std::string contents(const std::string& path) const;

  // The cut point: the nth mutating call from now (write, truncate, sync,
  // create, rename, remove, folder sync; 1-based) fails, and so does every
  // later one, until power_cut(). 0 disarms.
  void cut_after(int n);
  bool power_is_off() const { return power_off_; }
  // Mutating calls made so far (the cut one included).
  int mutating_calls() const { return calls_; }
  // Unsynced changes waiting in the cache.
  size_t pending_changes() const;

  // The power goes and comes back: the disk image as described above.
  void power_cut(Survival survival, std::mt19937& rng);
  // Everything in the cache reaches the disk (a clean shutdown).
  void settle();

  // The whole state, to start many runs from one prepared image. Only while
  // no file is open.
  struct Inode {
    std::string live;     // what readers see
    std::string durable;  // what the disk holds
    struct Change {
      bool truncate = false;
      uint64_t offset = 0;  // write: where; truncate: the new size
      std::string bytes;
    };
    std::vector<Change> pending;  // since the last sync, in order
  };
  struct FolderChange {
    enum Kind { kLink, kUnlink, kRename } kind = kLink;
    std::string folder;
    std::string path, to;  // kRename: path -> to
    int inode = 0;         // kLink
  };
  struct Image {
    std::map<int, Inode> inodes;
    std::map<std::string, int> live_names, durable_names;  // path -> inode
    std::set<std::string> dirs;
    std::vector<FolderChange> pending_folder;
    int next_inode = 1;
  };
  const Image& image() const { return img_; }
  void set_image(const Image& img);

  // Used by the open files.
  bool mutate();  // counts a mutating call; false when the power is off
  uint64_t generation() const { return generation_; }
  Inode* inode(int id);

 private:
  static std::string folder_of_path(const std::string& path);
  Status power_error(const std::string& what, const std::string& path) const;

  Image img_;
  int calls_ = 0;
  int cut_at_ = 0;  // absolute call count that fails first; 0 = none
  bool power_off_ = false;
  uint64_t generation_ = 0;  // bumped by each power cut: open files die
};

}  // namespace cw::data
