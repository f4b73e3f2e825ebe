#pragma once
// File systems for tests.
//
// MemoryFileSystem keeps files and folders in memory. Paths are strings with
// '/' between parts; "" is the top folder. Like POSIX, a file that is open
// keeps its contents after it is removed or replaced by a rename, and names
// are case-sensitive (the table services must find "ES_IDENT.DBF" when asked
// for "Es_ident"). It counts the bytes read from each file, so a test can tell
// that an operation read only what it needed.
//
// FaultyFileSystem wraps another file system and fails the Nth write, sync or
// rename (counting each kind separately) with an I/O error, or ends the
// process at that point with _exit, as a power cut or a kill would. It
// lets the crash tests stop a writer at an exact step.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/file_system.h"

namespace cw::data {

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem();

  Status open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) override;
  bool exists(const std::string& path) override;
  bool is_directory(const std::string& path) override;
  Status remove(const std::string& path) override;
  Status rename(const std::string& from, const std::string& to) override;
  Status list(const std::string& dir, std::vector<std::string>* names) override;
  Status sync_dir(const std::string& dir) override;

  // Test helpers.
  void make_directory(const std::string& path);
  void remove_directory(const std::string& path);  // and everything in it
  void set_contents(const std::string& path, std::string bytes);
  // Contents of a file; empty when there is none.
  std::string contents(const std::string& path) const;
  // Bytes read from the file at `path` since the last reset_read_counts().
  uint64_t bytes_read(const std::string& path) const;
  // Reads made of it since then.
  uint64_t reads(const std::string& path) const;
  // Bytes read from every file since then, files replaced since included.
  uint64_t all_bytes_read() const { return all_bytes_read_; }
  void reset_read_counts();

  struct Node {
    std::string data;
    uint64_t bytes_read = 0;
    uint64_t reads = 0;
  };

 private:
  static std::string parent_of(const std::string& path);
  bool dir_exists(const std::string& path) const;

  std::map<std::string, std::shared_ptr<Node>> files_;
  uint64_t all_bytes_read_ = 0;
  std::set<std::string> dirs_;
};

class FaultyFileSystem final : public FileSystem {
 public:
  enum class Op { kWrite, kSync, kRename };
  enum class Action {
    kFail,  // the call returns an I/O error (ENOSPC for writes, EIO otherwise)
    kExit,  // the process ends at once with _exit(exit_code), the call not done
  };

  explicit FaultyFileSystem(FileSystem& base) : base_(base) {}

  // Arms the fault: the nth call (1-based, counted from now) of `op` fails or
  // exits; calls before it and other kinds go through. With `sticky` every
  // later call of that kind fails too (a full disk stays full).
  void fail_at(Op op, int nth, Action action = Action::kFail, bool sticky = false, int exit_code = 42);
  void disarm();
  // Calls of each kind seen since construction.
  int count(Op op) const { return counts_[static_cast<int>(op)]; }

  Status open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) override;
  bool exists(const std::string& path) override { return base_.exists(path); }
  bool is_directory(const std::string& path) override { return base_.is_directory(path); }
  Status remove(const std::string& path) override { return base_.remove(path); }
  Status rename(const std::string& from, const std::string& to) override;
  Status list(const std::string& dir, std::vector<std::string>* names) override { return base_.list(dir, names); }
  Status sync_dir(const std::string& dir) override;

  // Called by the wrapped files: true when this call of `op` must fail.
  bool should_fail(Op op, const std::string& path);

 private:
  FileSystem& base_;
  int counts_[3] = {0, 0, 0};
  bool armed_ = false;
  Op op_ = Op::kWrite;
  int at_ = 0;  // absolute count at which the fault fires
  Action action_ = Action::kFail;
  bool sticky_ = false;
  int exit_code_ = 42;
};

}  // namespace cw::data
