/*
 * Claims a folder for one process by putting a non-blocking exclusive flock on a descriptor of the
 * folder itself. The FolderLock handed out owns that descriptor and its destructor closes it, so
 * the object must live as long as the claim is needed.
 */
#include "data/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace cw::data {

namespace {

std::string absolute(const std::string& folder) {
  char buf[PATH_MAX];
  if (::realpath(folder.empty() ? "." : folder.c_str(), buf) != nullptr) return buf;
  return folder;
}

}  // namespace

std::string folder_in_use_message(const std::string& folder) {
  return "another copy of the program is working with the data in " + absolute(folder) +
         "; only one may run there at a time";
}

FolderLock::~FolderLock() { ::close(fd_); }

Status FolderLock::acquire(const std::string& folder, std::unique_ptr<FolderLock>* out) {
  const std::string path = folder.empty() ? "." : folder;
  // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, and the lock with
  // it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::IoError("open " + absolute(folder) + ": " + std::strerror(errno), errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first because close may change errno.
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Status::Invalid(folder_in_use_message(folder));
    return Status::IoError("lock " + absolute(folder) + ": " + std::strerror(err), err);
  }
  out->reset(new FolderLock(fd));
  return Status::Ok();
}

}  // namespace cw::data
