// Bytes the terminal backend sends for typical frames, measured through a
// pseudo-terminal: a first full draw, a change of one row, of one cell, of
// every cell, a browse scrolling by one row, a wait box shown before work
// that reads no key and taken away after it, and the restore at exit. Not a
// test: it prints a table.
//
// The drawing side runs in a child process on the pty; the parent types a
// key for each step and counts what arrives until the line is quiet.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "base/clock.h"
#include <thread>

#include "ui/console.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/term/terminal_console.h"

namespace {

using cw::ui::Screen;

// How long the work under the wait box takes: long enough for the parent to
// count the box's bytes on their own before the box is taken away.
constexpr int kWorkMs = 600;

// A screen of text in several colours; each `seed` gives other random
// letters, so that no scroll or character shift can shortcut the redraw.
void fill(Screen& s, int seed) {
  std::mt19937 random(static_cast<unsigned>(seed));
  for (int row = 0; row < cw::ui::kRows; ++row) {
    std::string text;
    for (int col = 0; col < cw::ui::kCols; ++col) text += static_cast<char>('A' + random() % 26);
    s.write(row, 0, text, static_cast<uint8_t>(0x07 + (random() % 4) * 0x10));
  }
}

void browse_rows(Screen& s, int first) {
  for (int row = 2; row < 22; ++row) {
    const std::string line = "  Line " + std::to_string(first + row) + "  KITCHEN  drywall, hang and tape" +
                             std::string(40, ' ');
    s.write(row, 1, line.substr(0, 78), 0x1F);
  }
}

int child_main() {
  cw::SystemClock clock;
  cw::term::TerminalConsole terminal(clock);
  cw::ui::Console& console = terminal.console;
  Screen& s = console.screen();
  s.set_cursor_visible(false);
  fill(s, 0);
  cw::ui::WaitBoxState wait_box;
  int seed = 0, first = 0;
  for (;;) {
    const int k = console.wait_key();
    switch (k) {
      case 'r': s.write(12, 0, std::string(80, '#'), 0x1E); break;
      case 'c': s.write(5, 40, "*", 0x4F); break;
      case 'f': fill(s, ++seed); break;
      case 'b': browse_rows(s, first = 0); break;
      case 's': browse_rows(s, ++first); break;
      case 'w':  // work that reads no key, announced by the wait box
        cw::ui::show_wait_box(console, wait_box, "Indexing..");
        std::this_thread::sleep_for(std::chrono::milliseconds(kWorkMs));
        cw::ui::hide_wait_box(console, wait_box);
        break;
      case cw::ui::key::kEsc: return 0;
      default: break;
    }
  }
}

struct Pty {
  int master = -1;
  pid_t pid = -1;
};

// Reads until nothing arrives for 150 ms; returns the byte count.
size_t drain(const Pty& pty) {
  size_t total = 0;
  char buf[8192];
  for (;;) {
    pollfd fd{pty.master, POLLIN, 0};
    if (poll(&fd, 1, 150) <= 0) return total;
    const ssize_t n = read(pty.master, buf, sizeof buf);
    if (n <= 0) return total;
    total += static_cast<size_t>(n);
  }
}

void type(const Pty& pty, const char* bytes) {
  [[maybe_unused]] ssize_t n = write(pty.master, bytes, std::char_traits<char>::length(bytes));
}

}  // namespace

int main() {
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  Pty pty;
  pty.pid = forkpty(&pty.master, nullptr, nullptr, &size);
  if (pty.pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (pty.pid == 0) _exit(child_main());

  struct Step {
    const char* what;
    const char* key;
    int wait_ms = 0;  // before counting
  };
  const Step steps[] = {
      {"first frame (full draw)", nullptr},
      {"one row changed", "r"},
      {"one cell changed", "c"},
      {"every cell changed", "f"},
      {"browse window drawn", "b"},
      {"browse scrolled by one row", "s"},
      {"nothing changed (a key that draws nothing)", "x"},
      {"wait box shown (before the work)", "w"},
      {"wait box taken away (after the work)", nullptr, kWorkMs},
      {"exit and restore", "\x1b"},
  };
  std::printf("%-44s %8s\n", "frame", "bytes");
  for (const Step& step : steps) {
    if (step.key) type(pty, step.key);
    if (step.wait_ms) std::this_thread::sleep_for(std::chrono::milliseconds(step.wait_ms));
    std::printf("%-44s %8zu\n", step.what, drain(pty));
  }
  int status = 0;
  waitpid(pty.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
