#pragma once
// Turns the bytes a terminal sends into the program's key codes
// (ui/keys.h). Pure: bytes go in through feed(), keys come out of next(),
// and time comes from an injected clock, so that tests can step through
// the Esc timeout without sleeping.
//
// A lone Esc is ambiguous with the start of an escape sequence; the
// decoder takes it as the Esc key once `esc_timeout_ms` passes after the
// last byte with nothing that continues the sequence. A terminal sends a
// whole sequence in one write, so 25 ms is plenty even over SSH, and Esc
// (the most used key of the program) feels instant.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace cw::term {

class KeyDecoder {
 public:
  static constexpr int kDefaultEscTimeoutMs = 25;

  // How typed characters above ASCII arrive: as UTF-8 (a UTF-8 locale) or
  // as single Latin-1 bytes. Either way a character that has a CP437 glyph
  // becomes that CP437 byte (e with acute is 130); others are dropped.
  enum class Encoding { kUtf8, kLatin1 };

  explicit KeyDecoder(const Clock& clock, int esc_timeout_ms = kDefaultEscTimeoutMs,
                      Encoding encoding = Encoding::kUtf8);

  // Bytes as they arrive; the clock's time now is their arrival time.
  void feed(std::string_view bytes);

  // The next complete key, or 0 when there is none yet. An incomplete
  // sequence older than the timeout is taken as it stands: its Esc is the
  // Esc key and what followed it is read as ordinary keys.
  int next();

  // Milliseconds until the incomplete sequence held now times out (0 when
  // it already has); -1 when nothing is held. A reader waits this long for
  // more bytes before asking next() again.
  int ms_until_timeout() const;

  bool holds_bytes() const { return !buffer_.empty(); }

 private:
  struct Step {
    bool complete = false;  // false: wait for more bytes
    size_t consumed = 0;
    int key = 0;  // 0: the bytes mean no key of the program; dropped
  };
  Step decode(std::string_view bytes, bool timed_out) const;
  Step decode_escape(std::string_view bytes, bool timed_out) const;
  Step decode_high(std::string_view bytes, bool timed_out) const;
  bool timed_out() const;

  const Clock& clock_;
  int esc_timeout_ms_;
  Encoding encoding_;
  std::string buffer_;
  int64_t last_byte_ms_ = 0;
};

}  // namespace cw::term
