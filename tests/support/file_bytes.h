#pragma once
// The whole content of a file on disk, for tests that compare what the
// program or another program wrote; empty when the file cannot be read.
#include <fstream>
#include <sstream>
#include <string>

namespace cw::testing {

inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace cw::testing
