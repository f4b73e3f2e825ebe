#pragma once
// One copy of the program per data folder. Two copies working on the same
// tables would each keep their own record counts and index pages and
// overwrite each other's records, so the program holds an advisory lock on
// its start folder (which holds drive B's folder too) for its whole run.
// The lock is the operating system's lock on the folder itself: no lock file
// is written, and a copy that ended in any way, a crash included, holds it
// no longer.
#include <memory>
#include <string>

#include "data/status.h"

namespace cw::data {

class FolderLock {
 public:
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock on `folder` without waiting. Status::Invalid when another
  // process holds it (its message names the folder); IoError when the folder
  // cannot be opened.
  static Status acquire(const std::string& folder, std::unique_ptr<FolderLock>* out);

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_;
};

// The message for a second copy: names the folder as an absolute path.
std::string folder_in_use_message(const std::string& folder);

}  // namespace cw::data
