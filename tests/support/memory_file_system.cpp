/*
 * Keeps each file as a shared node reached by its path, with the folders in a separate set of
 * paths, and adds a wrapper that injects faults into another file system. Opening a path hands out
 * a handle that shares the node, so reads, writes and read counts through the handle and by path
 * meet in the same place. The wrapper's files and its own rename and folder sync ask one shared
 * counter whether to fail before they pass the call on.
 */
#include "tests/support/memory_file_system.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cw::data {

namespace {

// An open handle. Its share of the node keeps the contents alive after the path is removed or
// replaced, but all_read_ points into the file system, which must therefore outlive reads through
// the handle.
class MemoryFile final : public File {
 public:
  MemoryFile(std::shared_ptr<MemoryFileSystem::Node> node, bool writable, uint64_t* all_read)
      : node_(std::move(node)), writable_(writable), all_read_(all_read) {}

  // A read that reaches past the end is cut short and still succeeds: 5 bytes asked at offset 8 of
  // a 10-byte file give 2. At or past the end *got is 0.
  Status read_at(uint64_t offset, size_t n, char* dst, size_t* got) override {
    const std::string& d = node_->data;
    *got = 0;
    // Counted before the end check, so a read that finds nothing still counts as a read.
    ++node_->reads;
    if (offset >= d.size()) return Status::Ok();
    size_t avail = d.size() - static_cast<size_t>(offset);
    *got = std::min(n, avail);
    std::memcpy(dst, d.data() + offset, *got);
    node_->bytes_read += *got;
    *all_read_ += *got;
    return Status::Ok();
  }

  Status write_at(uint64_t offset, const char* src, size_t n) override {
    if (!writable_) return Status::IoError("write: file opened for reading", EBADF);
    std::string& d = node_->data;
    // A write past the end fills the gap with zero bytes: 2 bytes at offset 6 of a 4-byte file
    // make it 8 long, with bytes 4 and 5 zero.
    if (d.size() < offset + n) d.resize(static_cast<size_t>(offset + n), '\0');
    std::memcpy(d.data() + offset, src, n);
    return Status::Ok();
  }

  Status size(uint64_t* out) override {
    *out = node_->data.size();
    return Status::Ok();
  }

  Status truncate(uint64_t size) override {
    if (!writable_) return Status::IoError("truncate: file opened for reading", EBADF);
    node_->data.resize(static_cast<size_t>(size), '\0');
    return Status::Ok();
  }

  // Writes change the node directly, so nothing waits to be flushed.
  Status sync() override { return Status::Ok(); }

 private:
  std::shared_ptr<MemoryFileSystem::Node> node_;
  bool writable_;
  uint64_t* all_read_;
};

}  // namespace

// The top folder must be present from the start, since a path without a slash has "" as its
// parent.
MemoryFileSystem::MemoryFileSystem() { dirs_.insert(""); }

std::string MemoryFileSystem::parent_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool MemoryFileSystem::dir_exists(const std::string& path) const { return dirs_.count(path) > 0; }

// Only kCreateNew makes a file, and it needs an existing folder and an unused name; the other
// modes need the file to exist. A new file is writable, an existing one only with kReadWrite.
Status MemoryFileSystem::open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) {
  if (dir_exists(path)) return Status::IoError("open " + path + ": is a directory", EISDIR);
  auto it = files_.find(path);
  if (mode == OpenMode::kCreateNew) {
    if (!dir_exists(parent_of(path))) return Status::NotFound("open " + path + ": no such folder", 3);
    if (it != files_.end()) return Status::IoError("open " + path + ": file exists", EEXIST);
    it = files_.emplace(path, std::make_shared<Node>()).first;
    *out = std::make_unique<MemoryFile>(it->second, true, &all_bytes_read_);
    return Status::Ok();
  }
  if (it == files_.end()) return Status::NotFound("open " + path + ": no such file", 2);
  *out = std::make_unique<MemoryFile>(it->second, mode == OpenMode::kReadWrite, &all_bytes_read_);
  return Status::Ok();
}

bool MemoryFileSystem::exists(const std::string& path) { return files_.count(path) > 0 || dir_exists(path); }

bool MemoryFileSystem::is_directory(const std::string& path) { return dir_exists(path); }

Status MemoryFileSystem::remove(const std::string& path) {
  if (files_.erase(path) == 0) return Status::NotFound("erase " + path + ": no such file", 2);
  return Status::Ok();
}

Status MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return Status::NotFound("rename " + from + ": no such file", 2);
  if (!dir_exists(parent_of(to))) return Status::NotFound("rename " + to + ": no such folder", 3);
  auto node = it->second;
  // The old name goes before the new one is set, so renaming a file to itself keeps it; the other
  // order would erase it. The local node holds the contents in between.
  files_.erase(it);
  files_[to] = std::move(node);
  return Status::Ok();
}

// Gives direct children only, by bare name: the files in path order, then the folders.
Status MemoryFileSystem::list(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  if (!dir_exists(dir)) return Status::NotFound("list " + dir + ": no such folder", 3);
  auto child_name = [&](const std::string& p) -> std::string {
    // The top folder is its own parent by parent_of, so without the empty check it would count as
    // its own child.
    if (p.empty() || parent_of(p) != dir) return {};
    return dir.empty() ? p : p.substr(dir.size() + 1);
  };
  for (const auto& [p, node] : files_) {
    std::string n = child_name(p);
    if (!n.empty()) names->push_back(n);
  }
  for (const auto& p : dirs_) {
    std::string n = child_name(p);
    if (!n.empty()) names->push_back(n);
  }
  return Status::Ok();
}

Status MemoryFileSystem::sync_dir(const std::string& dir) {
  if (!dir_exists(dir)) return Status::NotFound("sync " + dir + ": no such folder", 3);
  return Status::Ok();
}

void MemoryFileSystem::make_directory(const std::string& path) {
  std::string p = path;
  // Adds the missing parents too: "a/b/c" enters "a/b/c", "a/b" and "a", then stops at "".
  while (!p.empty()) {
    dirs_.insert(p);
    p = parent_of(p);
  }
}

void MemoryFileSystem::remove_directory(const std::string& path) {
  // The trailing slash keeps siblings out: removing "a" takes "a/x" but leaves "ab/x".
  const std::string prefix = path + "/";
  for (auto it = files_.begin(); it != files_.end();) {
    it = it->first.rfind(prefix, 0) == 0 ? files_.erase(it) : std::next(it);
  }
  for (auto it = dirs_.begin(); it != dirs_.end();) {
    it = (*it == path || it->rfind(prefix, 0) == 0) ? dirs_.erase(it) : std::next(it);
  }
}

void MemoryFileSystem::set_contents(const std::string& path, std::string bytes) {
  make_directory(parent_of(path));
  // An existing node is refilled, not replaced, so open handles see the new bytes and its read
  // counts carry on.
  auto& node = files_[path];
  if (!node) node = std::make_shared<Node>();
  node->data = std::move(bytes);
}

std::string MemoryFileSystem::contents(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? std::string() : it->second->data;
}

uint64_t MemoryFileSystem::bytes_read(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? 0 : it->second->bytes_read;
}

uint64_t MemoryFileSystem::reads(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? 0 : it->second->reads;
}

void MemoryFileSystem::reset_read_counts() {
  all_bytes_read_ = 0;
  for (auto& [p, node] : files_) {
    node->bytes_read = 0;
    node->reads = 0;
  }
}

// ---- FaultyFileSystem ----

namespace {

// Asks the file system before each write, truncate or sync, so a failed call leaves the base file
// untouched. Truncates count as writes; reads and size queries are not counted.
class FaultyFile final : public File {
 public:
  FaultyFile(FaultyFileSystem& fs, std::unique_ptr<File> base, std::string path)
      : fs_(fs), base_(std::move(base)), path_(std::move(path)) {}

  Status read_at(uint64_t offset, size_t n, char* dst, size_t* got) override {
    return base_->read_at(offset, n, dst, got);
  }
  Status write_at(uint64_t offset, const char* src, size_t n) override {
    if (fs_.should_fail(FaultyFileSystem::Op::kWrite, path_)) {
      return Status::IoError("write " + path_ + ": no space left on device", ENOSPC);
    }
    return base_->write_at(offset, src, n);
  }
  Status size(uint64_t* out) override { return base_->size(out); }
  Status truncate(uint64_t size) override {
    if (fs_.should_fail(FaultyFileSystem::Op::kWrite, path_)) {
      return Status::IoError("truncate " + path_ + ": input/output error", EIO);
    }
    return base_->truncate(size);
  }
  Status sync() override {
    if (fs_.should_fail(FaultyFileSystem::Op::kSync, path_)) {
      return Status::IoError("sync " + path_ + ": input/output error", EIO);
    }
    return base_->sync();
  }

 private:
  FaultyFileSystem& fs_;
  std::unique_ptr<File> base_;
  std::string path_;
};

}  // namespace

void FaultyFileSystem::fail_at(Op op, int nth, Action action, bool sticky, int exit_code) {
  armed_ = true;
  op_ = op;
  // Stored as an absolute count: after 3 writes, nth = 2 sets 5, so the next write passes and the
  // one after it fails. Arming again replaces the earlier fault.
  at_ = counts_[static_cast<int>(op)] + nth;
  action_ = action;
  sticky_ = sticky;
  exit_code_ = exit_code;
}

void FaultyFileSystem::disarm() { armed_ = false; }

// Counts the call even when disarmed or when another kind is armed, because fail_at starts from
// these totals.
bool FaultyFileSystem::should_fail(Op op, const std::string&) {
  int n = ++counts_[static_cast<int>(op)];
  if (!armed_ || op != op_) return false;
  if (n == at_ || (sticky_ && n > at_)) {
    // _exit runs no destructors or exit handlers and flushes no stdio buffers, so nothing gets
    // tidied up on the way out.
    if (action_ == Action::kExit) ::_exit(exit_code_);
    return true;
  }
  return false;
}

Status FaultyFileSystem::open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) {
  std::unique_ptr<File> base;
  CW_RETURN_IF_ERROR(base_.open(path, mode, &base));
  *out = std::make_unique<FaultyFile>(*this, std::move(base), path);
  return Status::Ok();
}

Status FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  if (should_fail(Op::kRename, from)) return Status::IoError("rename " + from + ": input/output error", EIO);
  return base_.rename(from, to);
}

// Folder syncs share the kSync count with file syncs, so a test choosing nth must count both.
Status FaultyFileSystem::sync_dir(const std::string& dir) {
  if (should_fail(Op::kSync, dir)) return Status::IoError("sync " + dir + ": input/output error", EIO);
  return base_.sync_dir(dir);
}

}  // namespace cw::data
