#pragma once
// The one seam between the data engine and the file system. Tables, indexes,
// the settings file and report files are all read and written through it.
// PosixFileSystem is the real one; tests add an in-memory and a failing one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/status.h"

namespace cw::data {

class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at offset; *got is the number read (short at the end).
  virtual Status read_at(uint64_t offset, size_t n, char* dst, size_t* got) = 0;
  virtual Status write_at(uint64_t offset, const char* src, size_t n) = 0;
  virtual Status size(uint64_t* out) = 0;
  virtual Status truncate(uint64_t size) = 0;
  // Makes what was written durable before the call returns.
  virtual Status sync() = 0;
};

// What tells one state of a folder's entries from another: it changes
// whenever an entry is created, renamed or removed.
struct FolderStamp {
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  uint64_t inode = 0;
  uint64_t device = 0;
  friend bool operator==(const FolderStamp&, const FolderStamp&) = default;
};

enum class OpenMode {
  kRead,       // existing file, read only
  kReadWrite,  // existing file
  // A new file, read and write: fails when anything of that name is there
  // already, a symbolic link included (never followed). For scratch files
  // (data/atomic_file.h), whose names no one can know in advance.
  kCreateNew,
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual Status open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) = 0;
  virtual bool exists(const std::string& path) = 0;
  virtual bool is_directory(const std::string& path) = 0;
  virtual Status remove(const std::string& path) = 0;
  // Replaces `to` atomically.
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  // Names (not paths) of the entries of a directory.
  virtual Status list(const std::string& dir, std::vector<std::string>* names) = 0;
  // Makes a rename or a new file in the directory durable.
  virtual Status sync_dir(const std::string& dir) = 0;
  // The stamp of a directory; false when this file system cannot tell
  // (then a listing of it is never reused).
  virtual bool folder_stamp(const std::string& dir, FolderStamp* out) {
    (void)dir;
    (void)out;
    return false;
  }
};

class PosixFileSystem final : public FileSystem {
 public:
  Status open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) override;
  bool exists(const std::string& path) override;
  bool is_directory(const std::string& path) override;
  Status remove(const std::string& path) override;
  Status rename(const std::string& from, const std::string& to) override;
  Status list(const std::string& dir, std::vector<std::string>* names) override;
  Status sync_dir(const std::string& dir) override;
  bool folder_stamp(const std::string& dir, FolderStamp* out) override;
};

}  // namespace cw::data
