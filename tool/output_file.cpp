/*
 * Delivers a result to a named file or to standard output, and reads an input file whole. A
 * finished text goes through write_output. A result made in pieces goes through an OutputStream,
 * which write_output_stream creates, lends to the caller's function and flushes at the end. A
 * writer that insists on a file name gets one in a scratch folder from write_output_by_name.
 */
#include "tool/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "data/atomic_file.h"
#include "data/data_location.h"

namespace cw::tool {

namespace {

constexpr size_t kBufferSize = 1 << 16;

data::Status stdout_write(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
    return data::Status::IoError("could not write to standard output", 0);
  return data::Status::Ok();
}

}  // namespace

data::Status write_output(const std::string& path, std::string_view bytes) {
  if (path == "-") {
    // fwrite may only fill the stdio buffer, so a full disk or closed pipe can show up first in
    // fflush.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
      return data::Status::IoError("could not write to standard output", 0);
    return data::Status::Ok();
  }
  data::PosixFileSystem fs;
  if (fs.is_directory(path)) return data::Status::Invalid(path + " is a folder");
  return data::write_file_atomically(fs, path, [&](data::File& f) { return f.write_at(0, bytes.data(), bytes.size()); });
}

// Flushes before the buffer would pass 65536 bytes: with 60000 held and 10000 arriving, the 60000
// are written and the 10000 kept. A piece of 65536 bytes or more skips the buffer, which is empty
// by then, so the order of the bytes holds.
data::Status OutputStream::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) CW_RETURN_IF_ERROR(flush());
  if (bytes.size() >= kBufferSize) {
    if (!file_) return stdout_write(bytes);
    CW_RETURN_IF_ERROR(file_->write_at(offset_, bytes.data(), bytes.size()));
    offset_ += bytes.size();
    return data::Status::Ok();
  }
  buffer_.append(bytes);
  return data::Status::Ok();
}

data::Status OutputStream::flush() {
  if (buffer_.empty()) return data::Status::Ok();
  if (file_) {
    CW_RETURN_IF_ERROR(file_->write_at(offset_, buffer_.data(), buffer_.size()));
    offset_ += buffer_.size();
  } else {
    CW_RETURN_IF_ERROR(stdout_write(buffer_));
  }
  // Reached only after a successful write; on failure the buffer and offset_ stay as they were.
  buffer_.clear();
  return data::Status::Ok();
}

data::Status write_output_stream(const std::string& path, const std::function<data::Status(OutputStream&)>& fill) {
  if (path == "-") {
    OutputStream out(nullptr);
    CW_RETURN_IF_ERROR(fill(out));
    CW_RETURN_IF_ERROR(out.flush());
    if (std::fflush(stdout) != 0) return data::Status::IoError("could not write to standard output", 0);
    return data::Status::Ok();
  }
  data::PosixFileSystem fs;
  if (fs.is_directory(path)) return data::Status::Invalid(path + " is a folder");
  return data::write_file_atomically(fs, path, [&](data::File& f) {
    OutputStream out(&f);
    CW_RETURN_IF_ERROR(fill(out));
    // The tail is still in the buffer when fill returns; it must be written before the file takes
    // its name.
    return out.flush();
  });
}

namespace {

// Removes the private folder with whatever the library left in it.
void remove_private_folder(const std::string& dir) {
  // Names are collected first, so that nothing is deleted while the folder is being read.
  if (DIR* d = ::opendir(dir.c_str())) {
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    for (const auto& n : names) ::unlink((dir + "/" + n).c_str());
  }
  ::rmdir(dir.c_str());
}

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

data::Status write_output_by_name(
    const std::string& path,
    const std::function<data::Status(const std::string& file, const std::string& scratch_folder)>& fill) {
  data::PosixFileSystem fs;
  if (path == "-" || path.empty()) return data::Status::Invalid("this format needs a file to write (-o FILE)");
  if (fs.is_directory(path)) return data::Status::Invalid(path + " is a folder");
  const std::string folder = data::folder_of(path);
  // The scratch folder sits beside the target so that the final rename stays within one file
  // system. For a.xlsx the pattern is .a.xlsx.XXXXXX.
  std::string pattern = data::join_path(folder, "." + base_name(path) + ".XXXXXX");
  // mkdtemp replaces the X's in pattern itself and creates the folder for its owner alone.
  if (::mkdtemp(pattern.data()) == nullptr)
    return data::Status::IoError("cannot make a scratch folder beside " + path, errno);
  const std::string dir = pattern;
  const std::string file = dir + "/" + base_name(path);
  data::Status st = fill(file, dir);
  if (st.ok()) {
    // The file was written under its name by fill, so it is opened again to sync its contents
    // before the rename.
    std::unique_ptr<data::File> f;
    st = fs.open(file, data::OpenMode::kReadWrite, &f);
    if (st.ok()) st = f->sync();
  }
  if (st.ok()) st = fs.rename(file, path);
  // Runs after success and failure alike; after a successful rename only leftovers remain to be
  // removed.
  remove_private_folder(dir);
  if (!st.ok()) return st;
  // Syncs the folder so that the new name, not just the contents, survives a crash.
  return fs.sync_dir(folder);
}

data::Status read_input(const std::string& path, std::string* bytes) {
  data::PosixFileSystem fs;
  if (fs.is_directory(path)) return data::Status::Invalid(path + " is a folder");
  std::unique_ptr<data::File> f;
  CW_RETURN_IF_ERROR(fs.open(path, data::OpenMode::kRead, &f));
  uint64_t size = 0;
  CW_RETURN_IF_ERROR(f->size(&size));
  bytes->assign(static_cast<size_t>(size), '\0');
  size_t got = 0;
  CW_RETURN_IF_ERROR(f->read_at(0, bytes->size(), bytes->data(), &got));
  // Cuts the text to what was really read, in case that is less than the size asked for before.
  bytes->resize(got);
  return data::Status::Ok();
}

}  // namespace cw::tool
