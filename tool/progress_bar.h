#pragma once
// A one-line progress bar for a terminal: "[#####.....] 1234/10000 files",
// redrawn in place with a carriage return. Lines printed meanwhile go
// through print_line, which takes the bar away first and draws it again
// after, so the two never mix. When disabled (the output is not a
// terminal) nothing of the bar is written.
#include <cstddef>
#include <ostream>
#include <string>

namespace cw::tool {

class ProgressBar {
 public:
  ProgressBar(std::ostream& bar_out, bool enabled) : bar_(bar_out), enabled_(enabled) {}
  ~ProgressBar() { clear(); }

  void update(size_t done, size_t total);
  void print_line(std::ostream& out, const std::string& line);
  void clear();

 private:
  void draw();

  std::ostream& bar_;
  bool enabled_;
  bool shown_ = false;
  size_t done_ = 0, total_ = 0, drawn_ = 0;
};

}  // namespace cw::tool
