#pragma once
// Runs a program in a pseudo-terminal and reads its screen back through a
// terminal emulator (libvterm), for end-to-end tests. The test types keys,
// waits for text to appear (a readiness wait with a generous limit, not a
// timing check), and inspects rows, cells, colours, attributes and the
// cursor. After the program ends it tells whether the terminal was handed
// back in order: alternate screen left, cursor visible, line modes (echo,
// canonical input) as they were before the program started.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace cw::e2e {

using namespace std::chrono_literals;

// How long a wait for the program to show something may take before the
// test fails. Generous: a loaded machine may be slow, a working program
// answers in milliseconds.
constexpr std::chrono::milliseconds kReadyTimeout = 10s;

struct PtyOptions {
  std::vector<std::string> args;  // after the program name
  int rows = 25;
  int cols = 80;
  std::string working_dir;  // empty: the test's own
  // Set (or, with an empty value, removed) on top of the test's
  // environment. TERM=xterm-256color and LC_ALL=C.UTF-8 are set unless
  // given here; LINES and COLUMNS are removed so that the pty size rules.
  std::map<std::string, std::string> env;
};

// A key by name, as an xterm sends it.
enum class Key {
  kEsc, kEnter, kTab, kShiftTab, kBackspace,
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kCtrlLeft, kCtrlRight, kCtrlHome, kCtrlEnd, kCtrlPgUp, kCtrlPgDn,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10,
};
std::string key_bytes(Key key);
// The byte of Ctrl plus a letter (Ctrl-W is 0x17).
std::string ctrl(char letter);

struct Color {
  enum class Kind { kDefault, kIndexed, kRgb };
  Kind kind = Kind::kDefault;
  int index = -1;  // for kIndexed: 0-255
  uint8_t r = 0, g = 0, b = 0;  // the colour as shown, for every kind
  bool is_index(int i) const { return kind == Kind::kIndexed && index == i; }
};

struct CellInfo {
  std::string glyph;  // UTF-8; " " for an empty cell
  Color fg, bg;
  bool bold = false, blink = false, reverse = false, underline = false;
};

struct CursorInfo {
  int row = 0, col = 0;
  bool visible = true;
};

struct ExitStatus {
  bool exited = false;  // ended by exit(): code is its status
  int code = -1;
  bool signaled = false;  // ended by a signal
  int signal = 0;
};

class PtyProcess {
 public:
  PtyProcess(const std::string& program, PtyOptions options = {});
  ~PtyProcess();  // kills the program if it is still running
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Input, as typed.
  void send(std::string_view bytes);
  void send(Key key) { send(key_bytes(key)); }

  // Reads what the program sent for up to `for_ms` (0: what is there).
  void pump(std::chrono::milliseconds for_time = 0ms);
  // Reads until the condition holds or the limit passes; the result is
  // the condition's last value.
  bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = kReadyTimeout);
  // Waits until `text` (UTF-8) shows anywhere on the screen / on one row.
  bool wait_for_text(std::string_view text, std::chrono::milliseconds limit = kReadyTimeout);
  bool wait_for_row_text(int row, std::string_view text, std::chrono::milliseconds limit = kReadyTimeout);
  // Reads until nothing more arrives for `quiet` (for benchmarks).
  void settle(std::chrono::milliseconds quiet = 100ms, std::chrono::milliseconds limit = kReadyTimeout);

  // The screen as the emulator shows it.
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  std::string row_text(int row) const;  // UTF-8, trailing blanks removed
  std::string screen_text() const;      // every row, joined with '\n'
  bool screen_contains(std::string_view text) const;
  CellInfo cell(int row, int col) const;
  CursorInfo cursor() const;
  bool alternate_screen() const { return alt_screen_; }

  // Resizes the pty (the program gets SIGWINCH) and the emulator.
  void resize(int rows, int cols);

  void kill(int sig);
  // Waits for the program to end; nullopt if it has not within the limit.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds limit = kReadyTimeout);

  // After the program ended: the terminal is as it found it.
  bool terminal_restored() const;
  // The line modes of the pty now equal those before the program started.
  bool line_modes_restored() const;

  // Every byte the program wrote, and their count since the last reset.
  const std::string& raw_output() const { return raw_; }
  uint64_t bytes_received() const { return bytes_counted_; }
  void reset_byte_count() { bytes_counted_ = 0; }

 private:
  friend struct EmulatorHooks;
  void feed(const char* data, size_t length);
  void reap(bool block);

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;  // kept open so no output is lost when the program ends
  int rows_, cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::vector<unsigned char> initial_modes_;  // termios, as bytes
  bool alt_screen_ = false;
  bool cursor_visible_ = true;
  std::string raw_;
  uint64_t bytes_counted_ = 0;
  std::optional<ExitStatus> status_;
};

}  // namespace cw::e2e
