/*
 * Carries out file and directory operations directly on POSIX system calls and reports most
 * outcomes as Status values. PosixFileSystem::open turns a path into a PosixFile, which owns the
 * descriptor and does positioned reads and writes until its destructor closes it. Failing calls
 * mostly go through os_status, which puts the operation, the path and the system's text into one
 * message. An empty directory name stands for the current directory in list, sync_dir and
 * folder_stamp.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "data/file_system.h"

namespace cw::data {

namespace {

// A missing file gets its own code, so callers can tell it from a refusal; other errors keep their
// errno.
Status os_status(const std::string& what, const std::string& path, int err) {
  std::string msg = what + " " + path + ": " + std::strerror(err);
  if (err == ENOENT) return Status::NotFound(msg, 2);
  return Status::IoError(msg, err);
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { ::close(fd_); }

  // Reading past the end is no error: with 40 bytes left and n = 100, the first pread gives 40,
  // the second 0, and *got is 40 with Ok.
  Status read_at(uint64_t offset, size_t n, char* dst, size_t* got) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, dst + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return os_status("read", path_, errno);
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return Status::Ok();
  }

  // A short write continues at offset + done; a failure part-way leaves the earlier bytes in the
  // file.
  Status write_at(uint64_t offset, const char* src, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::pwrite(fd_, src + done, n - done, static_cast<off_t>(offset + done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return os_status("write", path_, errno);
      }
      done += static_cast<size_t>(w);
    }
    return Status::Ok();
  }

  Status size(uint64_t* out) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return os_status("stat", path_, errno);
    *out = static_cast<uint64_t>(st.st_size);
    return Status::Ok();
  }

  Status truncate(uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return os_status("truncate", path_, errno);
    return Status::Ok();
  }

  Status sync() override {
    if (::fdatasync(fd_) != 0) return os_status("sync", path_, errno);
    return Status::Ok();
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

Status PosixFileSystem::open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    // O_EXCL makes the call fail when the name already exists, so this mode does not open an
    // existing file.
    case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
  }
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return os_status("open", path, errno);
  struct stat st;
  // A directory can be opened read-only, so the descriptor's type is checked before a File is made
  // of it.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Status::IoError("open " + path + ": is a directory", EISDIR);
  }
  *out = std::make_unique<PosixFile>(fd, path);
  return Status::Ok();
}

bool PosixFileSystem::exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool PosixFileSystem::is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status PosixFileSystem::remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return os_status("erase", path, errno);
  return Status::Ok();
}

// An existing file at `to` is replaced in one step; the message names only `from`.
Status PosixFileSystem::rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return os_status("rename", from, errno);
  return Status::Ok();
}

Status PosixFileSystem::list(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return os_status("list", dir, errno);
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names->push_back(n);
  }
  ::closedir(d);
  return Status::Ok();
}

Status PosixFileSystem::sync_dir(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_status("open", dir, errno);
  int rc = ::fsync(fd);
  // Saved before close, which may change errno.
  int err = errno;
  ::close(fd);
  if (rc != 0) return os_status("sync", dir, err);
  return Status::Ok();
}

bool PosixFileSystem::folder_stamp(const std::string& dir, FolderStamp* out) {
  struct stat st;
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Widened before multiplying; 2 s and 5 ns become 2000000005.
  out->modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out->changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  out->inode = static_cast<uint64_t>(st.st_ino);
  out->device = static_cast<uint64_t>(st.st_dev);
  return true;
}

}  // namespace cw::data
