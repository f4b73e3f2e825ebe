#pragma once
// Where a subcommand's result goes: a file, written beside its final name,
// synced and renamed into place (an existing file is replaced only once the
// new one is whole), or standard output for "-".
#include <string>
#include <string_view>

#include "data/status.h"

namespace cw::tool {

data::Status write_output(const std::string& path, std::string_view bytes);
// The whole contents of a file given on the command line.
data::Status read_input(const std::string& path, std::string* bytes);

}  // namespace cw::tool
