/*
 * Alternates between decoding held bytes and waiting on the session until there is a key, a resize
 * or an inactive session to report, or nothing pending when not waiting.
 */
#include "ui/term/terminal_keys.h"

namespace cw::term {

TerminalKeys::TerminalKeys(TerminalSession& session, const Clock& clock, int esc_timeout_ms)
    : session_(session),
      decoder_(clock, esc_timeout_ms, session.utf8() ? KeyDecoder::Encoding::kUtf8 : KeyDecoder::Encoding::kLatin1) {}

int TerminalKeys::next_key(bool wait) {
  for (;;) {
    // Keys already received go out before a resize is reported.
    if (const int k = decoder_.next()) return k;
    if (session_.take_resize()) return ui::key::kResize;
    if (!session_.active()) return 0;
    // Held bytes of an unfinished sequence: wait no longer than its timeout.
    int timeout = decoder_.ms_until_timeout();
    if (!wait) timeout = 0;
    switch (session_.wait(timeout)) {
      case TerminalSession::Wake::kInput:
        decoder_.feed(session_.read_available());
        break;
      case TerminalSession::Wake::kResize:
        break;
      case TerminalSession::Wake::kNothing:
        // The timeout may have passed since next() was asked above, which turns a held Esc into a
        // key.
        if (!wait) return decoder_.next();
        break;
    }
  }
}

}  // namespace cw::term
