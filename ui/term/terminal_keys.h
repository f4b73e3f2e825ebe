#pragma once
// Keys from the terminal: reads the raw bytes (curses' own key handling is
// off) and decodes them with KeyDecoder. Waits with poll(), so a lone Esc
// is taken as soon as its timeout passes and a resize wakes the wait.
#include "base/clock.h"
#include "ui/keys.h"
#include "ui/term/key_decoder.h"
#include "ui/term/terminal_session.h"

namespace cw::term {

class TerminalKeys final : public ui::KeySource {
 public:
  TerminalKeys(TerminalSession& session, const Clock& clock,
               int esc_timeout_ms = KeyDecoder::kDefaultEscTimeoutMs);

  // The next key; ui::key::kResize after the terminal was resized. With
  // wait false, 0 at once when no complete key is pending.
  int next_key(bool wait) override;

 private:
  TerminalSession& session_;
  KeyDecoder decoder_;
};

}  // namespace cw::term
