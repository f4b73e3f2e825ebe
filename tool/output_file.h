#pragma once
// Where a subcommand's result goes: a file, written beside its final name,
// synced and renamed into place (an existing file is replaced only once the
// new one is whole), or standard output for "-".
#include <functional>
#include <string>
#include <string_view>

#include "data/file_system.h"
#include "data/status.h"

namespace cw::tool {

data::Status write_output(const std::string& path, std::string_view bytes);
// The whole contents of a file given on the command line.
data::Status read_input(const std::string& path, std::string* bytes);

// A result written in pieces as it is made, through a buffer of bounded
// size, so that its memory does not grow with the result.
class OutputStream {
 public:
  data::Status write(std::string_view bytes);
  bool to_standard_output() const { return file_ == nullptr; }

 private:
  friend data::Status write_output_stream(const std::string& path,
                                          const std::function<data::Status(OutputStream&)>& fill);
  explicit OutputStream(data::File* file) : file_(file) {}
  data::Status flush();
  data::File* file_;  // null: standard output
  uint64_t offset_ = 0;
  std::string buffer_;
};

// Runs `fill` on a stream to `path` ("-": standard output); the file takes
// its name only when `fill` and the last write succeeded.
data::Status write_output_stream(const std::string& path, const std::function<data::Status(OutputStream&)>& fill);

// For a library that writes a file by its name (a workbook): `fill` gets
// the name to write and a folder for its own scratch files, both inside a
// private folder made beside `path` (no one else can put a file or a link
// there); the file is then synced and renamed to `path`, and the private
// folder removed, whatever happened.
data::Status write_output_by_name(
    const std::string& path,
    const std::function<data::Status(const std::string& file, const std::string& scratch_folder)>& fill);

}  // namespace cw::tool
