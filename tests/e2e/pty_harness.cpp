/*
 * Runs a program as a child on a pseudo-terminal and feeds its output to a libvterm screen that
 * tests can query while they type keys at it. The constructor opens the pty, forks, and sets up
 * the emulator. From then on output moves only inside pump(), which reads the master side, passes
 * the bytes to feed() and notes whether the child has ended. Sending on a full pty, the waits and
 * settle() therefore call pump(), while the screen queries just read what has been fed so far. The
 * slave side stays open in the parent so that the line modes can be compared with the first ones
 * after the program has ended.
 */
#include "pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/utf8.h"

extern char** environ;

namespace cw::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// An untouched cell holds 0 and reads as a blank, so that columns keep their places in the row
// text. The loop joins a base character with the combining characters stored in the same cell.
std::string glyph_of(const VTermScreenCell& cell) {
  if (cell.chars[0] == 0) return " ";
  std::string out;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) out += cw::utf8_encode(cell.chars[i]);
  return out;
}

// Takes the colour by value because the conversion to RGB below overwrites it. The kind and the
// palette index must be read first; r, g and b are then filled in for default and indexed colours
// too.
Color color_of(const VTermScreen* screen, VTermColor c, bool foreground) {
  Color out;
  const bool is_default = foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c);
  if (is_default) {
    out.kind = Color::Kind::kDefault;
  } else if (VTERM_COLOR_IS_INDEXED(&c)) {
    out.kind = Color::Kind::kIndexed;
    out.index = c.indexed.idx;
  } else {
    out.kind = Color::Kind::kRgb;
  }
  vterm_screen_convert_color_to_rgb(screen, &c);
  out.r = c.rgb.red;
  out.g = c.rgb.green;
  out.b = c.rgb.blue;
  return out;
}

void output_to_program(const char* bytes, size_t len, void* user) {
  // Answers of the emulator (a cursor position report, say) go back to
  // the program as input.
  const int master = *static_cast<int*>(user);
  // write() may accept only part of the answer, so the loop goes on with the rest.
  while (len > 0) {
    const ssize_t n = write(master, bytes, len);
    if (n <= 0) return;
    bytes += n;
    len -= static_cast<size_t>(n);
  }
}

// Starts from the test's own environment and applies the overrides last, so they can replace even
// TERM and LC_ALL. An override with an empty value removes the variable instead of setting it to
// nothing.
std::vector<std::string> build_environment(const std::map<std::string, std::string>& overrides) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Curses programs prefer these two to the window size of the pty, so inherited values could make
  // the program draw for another size.
  env.erase("LINES");
  env.erase("COLUMNS");
  env["TERM"] = "xterm-256color";
  env["LC_ALL"] = "C.UTF-8";
  for (const auto& [name, value] : overrides) {
    if (value.empty()) {
      env.erase(name);
    } else {
      env[name] = value;
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// Only these flags count when the line modes are compared; a difference in another flag is not
// taken for an unrestored terminal.
constexpr tcflag_t kLocalModes = ICANON | ECHO | ISIG | IEXTEN;
constexpr tcflag_t kInputModes = ICRNL | IXON;
constexpr tcflag_t kOutputModes = OPOST | ONLCR;

}  // namespace

// libvterm calls plain C functions, so the PtyProcess arrives as the user pointer given at
// registration. The two properties kept here are what terminal_restored() looks at.
struct EmulatorHooks {
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<PtyProcess*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = value->boolean;
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean;
    return 1;
  }
  static const VTermScreenCallbacks* callbacks() {
    // Static because libvterm keeps the pointer to the table and not a copy of it.
    static VTermScreenCallbacks cb = [] {
      VTermScreenCallbacks c{};
      c.settermprop = &EmulatorHooks::settermprop;
      return c;
    }();
    return &cb;
  }
};

// The sequences are those xterm sends with the cursor keys in normal mode. The parameter 5 marks
// Ctrl: Right is ESC [ C, and Ctrl+Right is ESC [ 1;5 C.
std::string key_bytes(Key key) {
  switch (key) {
    case Key::kEsc: return "\x1b";
    case Key::kEnter: return "\r";
    case Key::kTab: return "\t";
    case Key::kShiftTab: return "\x1b[Z";
    case Key::kBackspace: return "\x7f";
    case Key::kUp: return "\x1b[A";
    case Key::kDown: return "\x1b[B";
    case Key::kRight: return "\x1b[C";
    case Key::kLeft: return "\x1b[D";
    case Key::kHome: return "\x1b[H";
    case Key::kEnd: return "\x1b[F";
    case Key::kPgUp: return "\x1b[5~";
    case Key::kPgDn: return "\x1b[6~";
    case Key::kIns: return "\x1b[2~";
    case Key::kDel: return "\x1b[3~";
    case Key::kCtrlLeft: return "\x1b[1;5D";
    case Key::kCtrlRight: return "\x1b[1;5C";
    case Key::kCtrlHome: return "\x1b[1;5H";
    case Key::kCtrlEnd: return "\x1b[1;5F";
    case Key::kCtrlPgUp: return "\x1b[5;5~";
    case Key::kCtrlPgDn: return "\x1b[6;5~";
    case Key::kF1: return "\x1bOP";
    case Key::kF2: return "\x1bOQ";
    case Key::kF3: return "\x1bOR";
    case Key::kF4: return "\x1bOS";
    case Key::kF5: return "\x1b[15~";
    case Key::kF6: return "\x1b[17~";
    case Key::kF7: return "\x1b[18~";
    case Key::kF8: return "\x1b[19~";
    case Key::kF9: return "\x1b[20~";
    case Key::kF10: return "\x1b[21~";
  }
  return {};
}

// Keeps the low five bits, as a terminal does for Ctrl with a letter: 'W' is 0x57 and gives 0x17,
// and 'w' (0x77) gives the same.
std::string ctrl(char letter) {
  return std::string(1, static_cast<char>(letter & 0x1F));
}

PtyProcess::PtyProcess(const std::string& program, PtyOptions options) : rows_(options.rows), cols_(options.cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  termios modes{};
  tcgetattr(slave_, &modes);
  // Saved before the fork, while the program cannot have changed them yet.
  initial_modes_.assign(reinterpret_cast<unsigned char*>(&modes), reinterpret_cast<unsigned char*>(&modes) + sizeof modes);

  // Everything the child needs is built before fork().
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of argv_text, so that vector must not change between here
  // and execve(). The same holds for envp and env_text.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = build_environment(options.env);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // Only a session leader can take a controlling terminal, so setsid() has to come before
    // TIOCSCTTY. With it, Ctrl-C and window size changes reach the program as signals.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    dup2(slave_, STDERR_FILENO);
    // If the slave already is one of the descriptors 0 to 2, closing it would take away a standard
    // stream just set up.
    if (slave_ > STDERR_FILENO) close(slave_);
    close(master_);
    // Signal dispositions and mask as a shell would give them.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGWINCH}) signal(sig, SIG_DFL);
    // As in a shell, 126 and 127 tell a failed start from the program's own exit; they show up as
    // the code in ExitStatus.
    if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // With a blocking master, send() could hang on a full input queue while the program itself waits
  // for its output to be read.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  // libvterm keeps the address of master_, and that of this object below, so the object must stay
  // where it is while vt_ exists.
  vterm_output_set_callback(vt_, output_to_program, &master_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, EmulatorHooks::callbacks(), this);
  // Without this libvterm refuses the switch to the alternate screen and alt_screen_ would stay
  // unset. The callbacks are registered before the reset so that the properties it sets are
  // reported too.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtyProcess::~PtyProcess() {
  // SIGKILL cannot be caught, so the blocking wait that follows comes to an end and leaves no
  // zombie.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  if (vt_) vterm_free(vt_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtyProcess::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pump(5ms);  // the program is not reading; let its output drain
      continue;
    }
    if (n <= 0) throw std::runtime_error(std::string("writing to the pty: ") + std::strerror(errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// raw_ keeps the bytes as written, so a frame that was overwritten at once can still be found
// there. The count lets settle() notice new output.
void PtyProcess::feed(const char* data, size_t length) {
  raw_.append(data, length);
  bytes_counted_ += length;
  vterm_input_write(vt_, data, length);
}

// Reads for the given time and then goes on until nothing more is ready. A time of 0 therefore
// still drains what is waiting, which wait_exit() relies on.
void PtyProcess::pump(std::chrono::milliseconds for_time) {
  const auto deadline = Clock::now() + for_time;
  char buffer[8192];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd fd{master_, POLLIN, 0};
    const int ready = poll(&fd, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready > 0 && (fd.revents & POLLIN)) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        feed(buffer, static_cast<size_t>(n));
        continue;  // more may follow at once
      }
    }
    if (left <= 0) break;
    if (ready == 0) break;  // the wait ran out
    if (ready < 0 && errno != EINTR) break;
  }
  // This is how an exit gets noticed during a wait. Once the status is known the pid is not waited
  // for again.
  if (!status_) reap(false);
}

// Tests the condition before reading anything, so text already on the screen succeeds at once, and
// once more when the time is up.
bool PtyProcess::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return condition();
    pump(20ms);
  }
}

bool PtyProcess::wait_for_text(std::string_view text, std::chrono::milliseconds limit) {
  return wait_until([&] { return screen_contains(text); }, limit);
}

bool PtyProcess::wait_for_row_text(int row, std::string_view text, std::chrono::milliseconds limit) {
  return wait_until([&] { return row_text(row).find(text) != std::string::npos; }, limit);
}

// Returns after the first stretch of `quiet` without a new byte, or when the limit has passed; the
// caller is not told which.
void PtyProcess::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    const uint64_t before = bytes_counted_;
    pump(quiet);
    if (bytes_counted_ == before) return;
  }
}

// Trailing blanks are cut, so a searched text must not count on them. Offsets in the result are
// bytes, not columns: a box-drawing character takes three.
std::string PtyProcess::row_text(int row) const {
  std::string out;
  for (int col = 0; col < cols_; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide glyph
    out += glyph_of(cell);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string PtyProcess::screen_text() const {
  std::string out;
  for (int row = 0; row < rows_; ++row) {
    if (row) out += '\n';
    out += row_text(row);
  }
  return out;
}

// Searches row by row, so a text that wraps onto the next row is not found.
bool PtyProcess::screen_contains(std::string_view text) const {
  for (int row = 0; row < rows_; ++row)
    if (row_text(row).find(text) != std::string::npos) return true;
  return false;
}

CellInfo PtyProcess::cell(int row, int col) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
  CellInfo info;
  info.glyph = glyph_of(c);
  info.fg = color_of(screen_, c.fg, true);
  info.bg = color_of(screen_, c.bg, false);
  info.bold = c.attrs.bold;
  info.blink = c.attrs.blink;
  info.reverse = c.attrs.reverse;
  info.underline = c.attrs.underline != 0;
  return info;
}

CursorInfo PtyProcess::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row, pos.col, cursor_visible_};
}

// The emulator gets the new size first, so that what the program redraws after the signal lands on
// a screen of that size.
void PtyProcess::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the program
}

// Does nothing once the child has been reaped, since the system may have given its pid to another
// process.
void PtyProcess::kill(int sig) {
  if (pid_ > 0 && !status_) ::kill(pid_, sig);
}

// Without blocking, waitpid() returns 0 while the child runs, and status_ stays empty.
void PtyProcess::reap(bool block) {
  int st = 0;
  const pid_t r = waitpid(pid_, &st, block ? 0 : WNOHANG);
  if (r != pid_) return;
  ExitStatus s;
  if (WIFEXITED(st)) {
    s.exited = true;
    s.code = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    s.signaled = true;
    s.signal = WTERMSIG(st);
  }
  status_ = s;
}

// An empty result means the program was still running at the limit; it is not killed here.
std::optional<ExitStatus> PtyProcess::wait_exit(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!status_ && Clock::now() < deadline) pump(20ms);
  if (status_) pump(0ms);  // what it wrote last is still in the pty
  return status_;
}

// Asks the slave side kept open by the parent, so it also works after the program has ended. A
// failed query counts as not restored.
bool PtyProcess::line_modes_restored() const {
  termios before{}, now{};
  std::memcpy(&before, initial_modes_.data(), sizeof before);
  if (tcgetattr(slave_, &now) != 0) return false;
  return (before.c_lflag & kLocalModes) == (now.c_lflag & kLocalModes) &&
         (before.c_iflag & kInputModes) == (now.c_iflag & kInputModes) &&
         (before.c_oflag & kOutputModes) == (now.c_oflag & kOutputModes);
}

bool PtyProcess::terminal_restored() const { return !alt_screen_ && cursor_visible_ && line_modes_restored(); }

}  // namespace cw::e2e
