#include "ui/term/terminal_session.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

#include "ui/term/cell_style.h"

namespace cw::term {

namespace {

constexpr int kInputFd = STDIN_FILENO;
constexpr int kOutputFd = STDOUT_FILENO;

// Everything a signal handler may touch: plain data, written before the
// handlers can see it and read-only to them.
struct EmergencyRestore {
  volatile sig_atomic_t armed = 0;
  char bytes[512] = {};
  size_t length = 0;
  termios shell_modes{};
  bool have_modes = false;
};
EmergencyRestore g_restore;

volatile sig_atomic_t g_resize_pending = 0;
int g_wake_pipe[2] = {-1, -1};

TerminalSession* g_session = nullptr;
std::terminate_handler g_previous_terminate = nullptr;
bool g_process_hooks_installed = false;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_old_actions[NSIG];
bool g_handler_installed[NSIG] = {};

// Async-signal-safe: write() and tcsetattr() only.
void restore_from_anywhere() {
  if (!g_restore.armed) return;
  g_restore.armed = 0;
  size_t done = 0;
  while (done < g_restore.length) {
    ssize_t n = write(kOutputFd, g_restore.bytes + done, g_restore.length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (g_restore.have_modes) tcsetattr(kInputFd, TCSANOW, &g_restore.shell_modes);
}

void on_ending_signal(int sig) {
  restore_from_anywhere();
  // Put back whatever handled the signal before (normally the default
  // action) and let it run: the signal is blocked while this handler runs,
  // so the raised one is delivered as soon as it returns.
  sigaction(sig, &g_old_actions[sig], nullptr);
  raise(sig);
}

void on_fault_signal(int sig, siginfo_t* info, void*) {
  restore_from_anywhere();
  sigaction(sig, &g_old_actions[sig], nullptr);
  // A real fault: returning re-executes the faulting instruction, which now
  // meets the previous handler (a core dump, or a sanitizer's report) with
  // its true context. Sent by kill(): pass it on like an ending signal.
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

void on_resize_signal(int) {
  const int saved_errno = errno;
  g_resize_pending = 1;
  if (g_wake_pipe[1] >= 0) {
    const char byte = 'w';
    [[maybe_unused]] ssize_t n = write(g_wake_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

void install_action(int sig, struct sigaction& act, bool respect_ignored) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  // A signal ignored by whoever started us (nohup) stays ignored.
  if (respect_ignored && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return;
  sigemptyset(&act.sa_mask);
  act.sa_flags |= SA_RESTART;
  sigaction(sig, &act, &g_old_actions[sig]);
  g_handler_installed[sig] = true;
}

void install_handler(int sig, void (*handler)(int), bool respect_ignored) {
  struct sigaction act {};
  act.sa_handler = handler;
  install_action(sig, act, respect_ignored);
}

void install_fault_handler(int sig) {
  struct sigaction act {};
  act.sa_sigaction = on_fault_signal;
  act.sa_flags = SA_SIGINFO;
  install_action(sig, act, false);
}

void uninstall_handlers() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!g_handler_installed[sig]) continue;
    sigaction(sig, &g_old_actions[sig], nullptr);
    g_handler_installed[sig] = false;
  }
}

void on_terminate() {
  restore_from_anywhere();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

void on_exit_hook() {
  if (g_session) g_session->restore();
}

// A terminfo string, without the padding marks ($<5>) that only tputs
// understands; empty when the terminal has no such capability.
std::string capability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  for (const char* p = value; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close) {
        p = close;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

void arm_emergency_restore() {
  // CAN first: it ends any escape sequence the signal cut in half, so the
  // terminal reads what follows as the commands they are.
  std::string bytes = "\x18";
  bytes += capability("sgr0");
  bytes += capability("cnorm");
  const std::string leave_alternate = capability("rmcup");
  bytes += leave_alternate.empty() ? std::string("\r\n") : leave_alternate;
  const size_t n = std::min(bytes.size(), sizeof g_restore.bytes);
  std::memcpy(g_restore.bytes, bytes.data(), n);
  g_restore.length = n;
  g_restore.armed = 1;
}

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace

TerminalSession::TerminalSession() {
  if (g_session) throw TerminalError("the terminal is already in use by this program");
  if (!isatty(kInputFd) || !isatty(kOutputFd))
    throw TerminalError("Claimwright must be run in a terminal");
  const char* term = std::getenv("TERM");
  if (!term || !*term) throw TerminalError("the TERM environment variable is not set");

  g_restore.have_modes = tcgetattr(kInputFd, &g_restore.shell_modes) == 0;
  // Only the character type: numbers and dates are formatted by the
  // program itself, never through the C locale.
  std::setlocale(LC_CTYPE, "");
  utf8_ = locale_is_utf8();

  if (g_wake_pipe[0] < 0 && pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
    throw TerminalError(std::string("cannot create a pipe: ") + std::strerror(errno));

  // Our handlers go in before curses starts, so that curses keeps its own
  // SIGINT/SIGTERM/SIGWINCH handlers out (it installs them only over the
  // default action).
  g_resize_pending = 0;
  install_handler(SIGWINCH, on_resize_signal, false);
  for (int sig : kEndingSignals) install_handler(sig, on_ending_signal, true);
  for (int sig : kFaultSignals) install_fault_handler(sig);

  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) {
    uninstall_handlers();
    throw TerminalError(std::string("the terminal type \"") + term + "\" is not known");
  }
  screen_ = screen;
  set_term(screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Keys are decoded from the raw bytes (KeyDecoder), not by curses.
  keypad(stdscr, FALSE);
  // Let curses scroll with the terminal's own line insert/delete: a
  // browse that moves by one row then costs a few bytes, not a screenful.
  idlok(stdscr, TRUE);
  init_colors();
  can_blink_ = !capability("blink").empty();

  arm_emergency_restore();
  g_session = this;
  active_ = true;
  if (!g_process_hooks_installed) {
    g_process_hooks_installed = true;
    g_previous_terminate = std::set_terminate(on_terminate);
    std::atexit(on_exit_hook);
  }
  sync_size();
}

TerminalSession::~TerminalSession() {
  restore();
  if (g_session == this) g_session = nullptr;
}

void TerminalSession::restore() {
  if (!active_) return;
  active_ = false;
  auto* screen = static_cast<SCREEN*>(screen_);
  set_term(screen);
  endwin();
  g_restore.armed = 0;
  delscreen(screen);
  screen_ = nullptr;
  if (g_restore.have_modes) tcsetattr(kInputFd, TCSANOW, &g_restore.shell_modes);
  uninstall_handlers();
  if (g_session == this) g_session = nullptr;
}

void TerminalSession::init_colors() {
  colors_ = 0;
  if (!has_colors() || start_color() != OK) return;
  colors_ = usable_colors(COLORS, COLOR_PAIRS);
  if (colors_ == 0) return;
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int fg = 0; fg < colors_; ++fg)
    for (int bg = 0; bg < colors_; ++bg) {
      const int pair = pair_number(fg, bg, colors_);
      if (pair != 0) init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
    }
}

int TerminalSession::rows() const { return active_ ? LINES : 0; }
int TerminalSession::cols() const { return active_ ? COLS : 0; }

void TerminalSession::sync_size() {
  winsize ws{};
  if (ioctl(kOutputFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != LINES || ws.ws_col != COLS))
    resizeterm(ws.ws_row, ws.ws_col);
}

bool TerminalSession::take_resize() {
  if (!g_resize_pending || !active_) return false;
  g_resize_pending = 0;
  char drain[64];
  while (read(g_wake_pipe[0], drain, sizeof drain) > 0) {
  }
  sync_size();
  ++resize_count_;
  return true;
}

TerminalSession::Wake TerminalSession::wait(int timeout_ms) {
  if (g_resize_pending) return Wake::kResize;
  pollfd fds[2] = {{kInputFd, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
  const int ready = poll(fds, 2, timeout_ms);
  if (g_resize_pending) return Wake::kResize;
  if (ready <= 0) return Wake::kNothing;
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return Wake::kInput;
  if (fds[1].revents & POLLIN) {
    char drain[64];
    while (read(g_wake_pipe[0], drain, sizeof drain) > 0) {
    }
  }
  return Wake::kNothing;
}

std::string TerminalSession::read_available() {
  char buffer[4096];
  const ssize_t n = read(kInputFd, buffer, sizeof buffer);
  if (n > 0) return std::string(buffer, static_cast<size_t>(n));
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return {};
  throw TerminalLost();  // end of input, or the line hung up (EIO)
}

void TerminalSession::beep() {
  if (active_) ::beep();
}

}  // namespace cw::term
