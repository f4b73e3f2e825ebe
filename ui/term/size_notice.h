#pragma once
// What the display shows instead of the screen while the terminal is
// smaller than 80x25: a plain message, word-wrapped to the width there is.
#include <string>
#include <vector>

namespace cw::term {

bool terminal_big_enough(int rows, int cols);

// The message as lines no wider than `cols`, at most `rows` of them.
std::vector<std::string> size_notice_lines(int rows, int cols);

}  // namespace cw::term
