#pragma once
// The program's hold on the terminal, from taking it over (curses mode:
// raw input, no echo, the alternate screen) to handing it back exactly as
// it was. One session exists at a time.
//
// The terminal is handed back
//  - when the session is destroyed (normal exit, or an exception unwinding
//    through main),
//  - by exit() from anywhere (an atexit hook) and by std::terminate (an
//    uncaught exception: the terminate handler restores, then aborts),
//  - on SIGINT, SIGTERM, SIGHUP and SIGQUIT, and on a crash (SIGSEGV,
//    SIGBUS, SIGFPE, SIGILL, SIGABRT): the handler restores the terminal
//    and then lets the signal take its usual course, so the process ends
//    with the conventional status for that signal.
//
// A signal handler may call only async-signal-safe functions, which
// endwin() is not. So the session precomputes, while it starts, the bytes
// that put the terminal back (leave the alternate screen, show the cursor,
// plain attributes) and keeps the terminal modes it found; the handler
// write()s those bytes and tcsetattr()s those modes, both of which are
// async-signal-safe, and nothing else. SIGWINCH only sets a flag and writes
// a byte to a self-pipe; the resize is applied by the input loop or the
// next present().
#include <cstdint>
#include <stdexcept>
#include <string>

namespace cw::term {

// The terminal cannot be taken over: not a terminal, or an unknown TERM.
struct TerminalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The terminal went away (end of input, a hung-up line) while the program
// waited for a key. It unwinds like any fatal error, so open files are
// closed on the way out.
struct TerminalLost : std::runtime_error {
  TerminalLost() : std::runtime_error("the terminal was closed") {}
};

class TerminalSession {
 public:
  // Takes over the terminal on standard input and output. Throws
  // TerminalError, with the terminal untouched, when that is impossible.
  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Hands the terminal back now; later calls do nothing, and the display
  // and key source stop touching the terminal.
  void restore();
  bool active() const { return active_; }

  // The terminal's size now, after any resize applied by take_resize().
  int rows() const;
  int cols() const;
  // Text colours the display can use: 16, 8, or 0 (monochrome).
  int colors() const { return colors_; }
  bool can_blink() const { return can_blink_; }
  // Whether the locale says the terminal speaks UTF-8 (else ASCII and the
  // line-drawing set are drawn, and typed bytes are Latin-1).
  bool utf8() const { return utf8_; }

  enum class Wake { kInput, kResize, kNothing };
  // Waits up to timeout_ms (-1: no limit, 0: just look) for typed bytes or
  // a resize. kNothing also when a signal interrupted the wait.
  Wake wait(int timeout_ms);
  // The bytes that can be read now without blocking (call after kInput).
  // Throws TerminalLost at end of input.
  std::string read_available();

  // Applies a resize signalled since the last call (curses learns the new
  // size); true when there was one. resize_count() counts them, so a
  // display can tell it must redraw everything.
  bool take_resize();
  uint64_t resize_count() const { return resize_count_; }

  // The terminal bell (or a visible flash when there is no bell).
  void beep();

 private:
  void init_colors();
  void sync_size();

  bool active_ = false;
  bool utf8_ = false;
  int colors_ = 0;
  bool can_blink_ = false;
  uint64_t resize_count_ = 0;
  void* screen_ = nullptr;  // the curses SCREEN
};

}  // namespace cw::term
