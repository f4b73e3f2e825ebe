#pragma once
// A Console on the terminal: the session and the four devices, built and
// torn down in the right order (the session first up, last down, so the
// terminal is restored after everything that draws on it is gone).
//
//   cw::SystemClock clock;
//   cw::term::TerminalConsole terminal(clock);   // throws TerminalError
//   run_program(terminal.console);
#include "base/clock.h"
#include "ui/console.h"
#include "ui/term/bell_sound.h"
#include "ui/term/terminal_display.h"
#include "ui/term/terminal_keys.h"
#include "ui/term/terminal_pacer.h"
#include "ui/term/terminal_session.h"

namespace cw::term {

struct TerminalConsole {
  explicit TerminalConsole(const Clock& clock)
      : display(session), keys(session, clock), sound(session, clock), console(display, keys, sound, pacer) {}
  TerminalSession session;
  TerminalDisplay display;
  TerminalKeys keys;
  BellSound sound;
  TerminalPacer pacer;
  ui::Console console;
};

}  // namespace cw::term
