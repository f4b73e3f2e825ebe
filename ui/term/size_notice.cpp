/*
 * Checks the terminal size and wraps the notice greedily, word by word, into lines that fit it.
 */
#include "ui/term/size_notice.h"

#include <sstream>

#include "ui/screen.h"

namespace cw::term {

bool terminal_big_enough(int rows, int cols) { return rows >= ui::kRows && cols >= ui::kCols; }

std::vector<std::string> size_notice_lines(int rows, int cols) {
  std::ostringstream text;
  text << "Claimwright needs a terminal of at least " << ui::kCols << " columns by " << ui::kRows
       << " rows; this one is " << cols << "x" << rows << ". Please enlarge it.";
  std::vector<std::string> lines;
  // The width must be positive below: with cols 0 the splitting loop would erase nothing and never
  // end.
  if (rows <= 0 || cols <= 0) return lines;
  std::istringstream words(text.str());
  std::string word, line;
  auto flush = [&] {
    if (!line.empty()) lines.push_back(line);
    line.clear();
  };
  while (words >> word) {
    // At 4 columns "Claimwright" gives "Clai" and "mwri", and "ght" goes on as an ordinary word.
    while (static_cast<int>(word.size()) > cols) {  // a word wider than the terminal
      flush();
      lines.push_back(word.substr(0, cols));
      word.erase(0, cols);
    }
    if (word.empty()) continue;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > cols) flush();
    line += (line.empty() ? "" : " ") + word;
  }
  flush();
  // Too few rows cost the end of the message, not its start.
  if (static_cast<int>(lines.size()) > rows) lines.resize(rows);
  return lines;
}

}  // namespace cw::term
